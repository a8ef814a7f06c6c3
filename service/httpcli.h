#pragma once

#include "connector.h"
#include "waiter.h"

#include <chrono>
#include <cstddef>
#include <string>

// The bounds of one request. The program keeps the defaults; tests shorten them.
struct HttpLimits {
    // From the end of the name lookup until a connection stands, over every
    // address of the host tried. The lookup is bounded by the system's resolver.
    std::chrono::milliseconds connectTimeout{30'000};
    // How long one connection attempt runs alone before the host's next address
    // is tried beside it.
    std::chrono::milliseconds attemptDelay{250};
    // The longest silence of the peer once connected, while sending and receiving.
    std::chrono::milliseconds idleTimeout{60'000};
    // From the start of the request until its reply has ended, redirections
    // included, so that no peer that drips holds the caller for longer.
    std::chrono::milliseconds requestTimeout{120'000};
    // A longer reply body ends the request with an error and nothing is kept.
    std::size_t maxBodySize = std::size_t(64) << 20;
    // Locations followed within one request.
    int maxRedirects = 10;
};

// An HTTP/1.0 client: one synchronous request at a time, each over a new
// connection, no cookies, no proxy, no cache header. The request runs on a worker
// thread that owns nothing but its socket and buffers; the calling thread waits
// through its Waiter, so a waiter that dispatches events keeps a window alive.
//
// Every failure raises EHttpException; afterwards the component is ready again.
class HttpCli {
public:
    explicit HttpCli(Waiter& waiter = blockingWaiter());
    HttpCli(const HttpCli&) = delete;
    HttpCli& operator=(const HttpCli&) = delete;

    std::string Agent = "Mozilla/3.0 (compatible)";
    std::string Accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    std::string ContentTypePost = "application/x-www-form-urlencoded";
    HttpLimits limits;
    // Where a host's addresses come from; runs on the request's worker thread.
    Resolver resolver = systemResolve;

    // The address of the request in flight, or of the last one made.
    const std::string& URL() const { return url_; }

    // From the start of Get or Post until that request has ended.
    bool busy() const { return busy_; }

    // A GET of url ("http://host[:port]/path?query"). Returns once the reply has
    // ended; its body is then in receiveStream, which is left untouched when it is
    // null (the body is discarded). A busy component refuses at once with
    // "HTTP component is busy" and touches nothing of the request in flight.
    void Get(const std::string& url, std::string* receiveStream);

    // A POST of sendStream, as a whole, to url; otherwise as Get.
    void Post(const std::string& url, const std::string& sendStream, std::string* receiveStream);

private:
    enum class Method { Get, Post };
    void request(Method method, const std::string& url, const std::string* sendStream, std::string* receiveStream);

    Waiter& waiter_;
    std::string url_;
    bool busy_ = false;
};
