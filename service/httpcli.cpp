#include "httpcli.h"

#include "descriptor.h"
#include "errors.h"
#include "httpwire.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <locale.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReceiveChunk = 64 * 1024;
// A header that has not ended within this many bytes is no header this client
// can read.
constexpr std::size_t kMaxHeaderSize = 64 * 1024;

class BlockingWaiter final : public Waiter {
public:
    void waitUntil(const std::function<bool()>& ended) override
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, ended);
    }

    void notify() override
    {
        // Taking the lock orders the change before a waiter's next look at it.
        {
            std::lock_guard lock(mutex_);
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The platform's English description of an error number, whatever the locale.
std::string systemError(int number)
{
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return std::string(strerror_l(number, english)) + " (Error #" + std::to_string(number) + ")";
}

std::string durationText(std::chrono::milliseconds duration)
{
    if (duration.count() == 1000)
        return "1 second";
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " seconds";
    return std::to_string(duration.count()) + " ms";
}

std::string sizeText(std::size_t bytes)
{
    constexpr std::size_t mebibyte = std::size_t(1) << 20;
    if (bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// A request ends with an error; the text is what the error box shows.
struct Failure {
    std::string message;
};

using Socket = FileDescriptor;

// Waits for the socket to become ready for events; false once deadline has passed.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(std::min<long long>(left.count(), 1'000'000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            throw Failure{systemError(errno)};
    }
}

Socket connectTo(const httpwire::Address& address, const HttpLimits& limits)
{
    const Clock::time_point deadline = Clock::now() + limits.connectTimeout;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0 || !found)
        throw Failure{"can't resolve hostname to IP address"};
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);

    // Each address in turn; the error of the last one tried is the one reported.
    std::string lastError;
    for (const addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
        Socket socket(::socket(
            candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, candidate->ai_protocol));
        if (socket.fd() < 0) {
            lastError = "can't connect: " + systemError(errno);
            continue;
        }
        if (::connect(socket.fd(), candidate->ai_addr, candidate->ai_addrlen) == 0)
            return socket;
        if (errno != EINPROGRESS) {
            lastError = systemError(errno);
            continue;
        }
        if (!waitFor(socket.fd(), POLLOUT, deadline))
            throw Failure{systemError(ETIMEDOUT)};
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) < 0)
            error = errno;
        if (error == 0)
            return socket;
        lastError = systemError(error);
    }
    throw Failure{lastError};
}

void sendAll(const Socket& socket, std::string_view bytes, const HttpLimits& limits)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            bytes.remove_prefix(std::size_t(sent));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw Failure{systemError(errno)};
        if (!waitFor(socket.fd(), POLLOUT, Clock::now() + limits.idleTimeout))
            throw Failure{"request timed out: the host took nothing for " + durationText(limits.idleTimeout)};
    }
}

// Appends what the peer sends next to buffer; false once the peer has closed.
bool receiveSome(const Socket& socket, std::string& buffer, const HttpLimits& limits)
{
    char chunk[kReceiveChunk];
    while (true) {
        const ssize_t received = ::recv(socket.fd(), chunk, sizeof chunk, 0);
        if (received > 0) {
            buffer.append(chunk, std::size_t(received));
            return true;
        }
        if (received == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw Failure{systemError(errno)};
        if (!waitFor(socket.fd(), POLLIN, Clock::now() + limits.idleTimeout))
            throw Failure{"request timed out: nothing received for " + durationText(limits.idleTimeout)};
    }
}

// Receives the reply header into received, which then also holds the start of
// the body. Nothing when the reply cannot be read as HTTP: a malformed status
// line, a close within the header, a header beyond its bound.
std::optional<httpwire::ReplyHeader> receiveHeader(
    const Socket& socket, std::string& received, const HttpLimits& limits)
{
    // The header is parsed again only when a line that may end it has come, so a
    // peer that sends it byte by byte costs no more than one that sends it whole.
    bool statusLineRead = false;
    std::size_t searched = 0;
    while (true) {
        const std::size_t from = searched < 2 ? 0 : searched - 2;
        const bool mayEnd
            = received.find("\n\n", from) != std::string::npos || received.find("\n\r\n", from) != std::string::npos;
        if (mayEnd || (!statusLineRead && received.find('\n') != std::string::npos)) {
            statusLineRead = true;
            const httpwire::HeaderParse parse = httpwire::parseReplyHeader(received);
            if (parse.state == httpwire::HeaderState::Malformed)
                return std::nullopt;
            if (parse.state == httpwire::HeaderState::Complete)
                return parse.header.size <= kMaxHeaderSize ? std::optional(parse.header) : std::nullopt;
        }
        searched = received.size();
        if (received.size() > kMaxHeaderSize || !receiveSome(socket, received, limits))
            return std::nullopt;
    }
}

// One request from its start to its end, on the worker thread. Everything it
// reads is a copy: nothing here is shared with the calling thread until ended.
struct Transfer {
    bool post = false;
    std::string url;
    std::string sendStream;
    std::string accept;
    std::string agent;
    std::string contentType;
    HttpLimits limits;

    std::string body;
    std::optional<std::string> error;
    std::atomic<bool> ended{false};

    void run()
    {
        try {
            perform();
        } catch (const Failure& failure) {
            error = failure.message;
        } catch (const std::bad_alloc&) {
            body.clear();
            error = "out of memory";
        } catch (const std::exception& e) {
            // Nothing may escape the worker thread.
            error = e.what();
        } catch (...) {
            error = "unknown error";
        }
    }

private:
    void perform()
    {
        auto address = httpwire::parseAddress(url);
        if (!address)
            throw Failure{"unsupported address (only http:// is supported): " + url};
        for (int followed = 0;; ++followed) {
            Socket socket = connectTo(*address, limits);
            const httpwire::RequestHeaders headers{accept, agent, contentType};
            sendAll(socket, httpwire::requestText(post, *address, headers, sendStream), limits);

            std::string received;
            const std::optional<httpwire::ReplyHeader> read = receiveHeader(socket, received, limits);
            if (!read)
                return;
            const httpwire::ReplyHeader& header = *read;

            if (header.status >= 400)
                throw Failure{header.reason.empty() ? "HTTP status " + std::to_string(header.status) : header.reason};

            const bool declaredEmpty = header.contentLength && *header.contentLength == 0;
            if (header.location && !header.location->empty() && !declaredEmpty) {
                if (followed == limits.maxRedirects)
                    throw Failure{"too many redirections (more than " + std::to_string(limits.maxRedirects) + ")"};
                auto next = httpwire::resolveLocation(*address, *header.location);
                if (!next)
                    throw Failure{"unsupported address (only http:// is supported): " + *header.location};
                address = std::move(next);
                // What follows a redirection is fetched, never posted.
                post = false;
                sendStream.clear();
                continue;
            }

            body.assign(received, header.size);
            received.clear();
            receiveBody(socket);
            return;
        }
    }

    // The body is everything until the peer closes; a close at any point is its end.
    void receiveBody(const Socket& socket)
    {
        do {
            if (body.size() > limits.maxBodySize) {
                body.clear();
                throw Failure{"reply too large: more than " + sizeText(limits.maxBodySize)};
            }
        } while (receiveSome(socket, body, limits));
    }
};

} // namespace

Waiter& blockingWaiter()
{
    static BlockingWaiter waiter;
    return waiter;
}

HttpCli::HttpCli(Waiter& waiter) : waiter_(waiter) {}

void HttpCli::Get(const std::string& url, std::string* receiveStream)
{
    request(Method::Get, url, nullptr, receiveStream);
}

void HttpCli::Post(const std::string& url, const std::string& sendStream, std::string* receiveStream)
{
    request(Method::Post, url, &sendStream, receiveStream);
}

void HttpCli::request(Method method, const std::string& url, const std::string* sendStream, std::string* receiveStream)
{
    if (busy_)
        throw EHttpException("HTTP component is busy");

    auto transfer = std::make_shared<Transfer>();
    transfer->post = method == Method::Post;
    transfer->url = url;
    if (sendStream)
        transfer->sendStream = *sendStream;
    transfer->accept = Accept;
    transfer->agent = Agent;
    transfer->contentType = ContentTypePost;
    transfer->limits = limits;

    url_ = url;
    std::thread worker([transfer, &waiter = waiter_] {
        transfer->run();
        transfer->ended.store(true, std::memory_order_release);
        waiter.notify();
    });
    busy_ = true;
    // Ready again on every path, also when waiting raised.
    struct Finish {
        std::thread& worker;
        bool& busy;
        ~Finish()
        {
            worker.join();
            busy = false;
        }
    } finish{worker, busy_};

    waiter_.waitUntil([&transfer] { return transfer->ended.load(std::memory_order_acquire); });

    if (receiveStream)
        *receiveStream = std::move(transfer->body);
    if (transfer->error)
        throw EHttpException(*transfer->error);
}
