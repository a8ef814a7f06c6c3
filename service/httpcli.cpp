#include "httpcli.h"

#include "descriptor.h"
#include "errors.h"
#include "httpwire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <locale.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The most one receive takes: few calls for a large body, little room ahead of it.
constexpr std::size_t kReceiveChunk = 256 * 1024;
// A header that has not ended within this many bytes is no header this client
// can read.
constexpr std::size_t kMaxHeaderSize = 64 * 1024;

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

Failure statusFailure(int status, const std::string& reason)
{
    return Failure{reason.empty() ? "HTTP status " + std::to_string(status) : reason};
}

Failure addressFailure(httpwire::AddressFault fault, const std::string& address)
{
    using httpwire::AddressFault;
    switch (fault) {
    case AddressFault::Port:
        return Failure{"invalid address: the port must be a number from 1 to 65535: " + address};
    case AddressFault::UserInfo:
        return Failure{"invalid address: a user name or password before \"@\" is not supported: " + address};
    case AddressFault::Host:
        return Failure{"invalid address: the host name is missing or malformed: " + address};
    case AddressFault::None:
    case AddressFault::Scheme:
        break;
    }
    return Failure{"unsupported address (only http:// is supported): " + address};
}

// The time one request may take: each wait for the peer is bounded by the idle
// time-out from its start and by the end of the whole request.
struct Budget {
    const HttpLimits& limits;
    Clock::time_point requestEnd;

    Failure requestTimedOut() const
    {
        return Failure{"request timed out: no complete reply within " + durationText(limits.requestTimeout)};
    }
};

// What a wait for the peer is for: it takes what is sent, or sends something.
enum class Waiting { ToSend, ToReceive };

// Waits until the socket is ready for events; throws once the peer has been
// silent for the idle time-out, or the whole request has run out of time.
void awaitReady(int fd, short events, const Budget& budget, Waiting waiting)
{
    const Clock::time_point idleEnd = Clock::now() + budget.limits.idleTimeout;
    while (true) {
        const Clock::time_point now = Clock::now();
        if (now >= budget.requestEnd)
            throw budget.requestTimedOut();
        if (now >= idleEnd)
            throw Failure{"request timed out: "
                + std::string(waiting == Waiting::ToSend ? "the host took nothing for " : "nothing received for ")
                + durationText(budget.limits.idleTimeout)};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::min(idleEnd, budget.requestEnd) - now);
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(std::min<long long>(left.count(), 1'000'000)));
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            throw Failure{systemError(errno)};
    }
}

// The bytes of a reply, received straight into the string that the caller gets.
// The string runs ahead of what has arrived by at most one chunk of zeroed room
// for the next receive; take() cuts that off.
class Inbox {
public:
    std::size_t size() const { return used_; }
    std::string_view view() const { return {bytes_.data(), used_}; }

    // Room for a body of this many bytes in all, so that it arrives without
    // being moved.
    void reserve(std::size_t total) { bytes_.reserve(total); }

    void erasePrefix(std::size_t count)
    {
        bytes_.erase(0, count);
        used_ -= count;
    }

    // Receives what the peer sends next, at most one chunk; false once the peer
    // has closed.
    bool receiveSome(const Socket& socket, const Budget& budget)
    {
        makeRoom();
        while (true) {
            const ssize_t received = ::recv(socket.fd(), bytes_.data() + used_, bytes_.size() - used_, 0);
            if (received > 0) {
                used_ += std::size_t(received);
                return true;
            }
            if (received == 0)
                return false;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                throw Failure{systemError(errno)};
            awaitReady(socket.fd(), POLLIN, budget, Waiting::ToReceive);
        }
    }

    std::string take()
    {
        bytes_.resize(used_);
        used_ = 0;
        return std::move(bytes_);
    }

    void discard()
    {
        bytes_ = std::string();
        used_ = 0;
    }

private:
    void makeRoom()
    {
        if (used_ < bytes_.size())
            return;
        const std::size_t wanted = used_ + kReceiveChunk;
        // Doubling, the moves of a body that grows add up to about its size.
        if (wanted > bytes_.capacity())
            bytes_.reserve(std::max(wanted, 2 * bytes_.capacity()));
        // Zeroes the one chunk that the next receives write into.
        bytes_.resize(wanted);
    }

    std::string bytes_;
    // Bytes received; those after them in bytes_ are room.
    std::size_t used_ = 0;
};

// Sends bytes whole. Returns 0, or the error number of a send that failed
// because the peer closed or reset the connection: it may have answered first.
int sendAll(const Socket& socket, std::string_view bytes, const Budget& budget)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            bytes.remove_prefix(std::size_t(sent));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EPIPE || errno == ECONNRESET)
            return errno;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw Failure{systemError(errno)};
        awaitReady(socket.fd(), POLLOUT, budget, Waiting::ToSend);
    }
    return 0;
}

// The peer stopped taking the request and closed: a server that refuses a body
// often answers before it has read it all. Its status, when one of 400 or more
// arrived, is the error; otherwise the send's own.
[[noreturn]] void failWithEarlyReply(const Socket& socket, const Budget& budget, int sendError)
{
    Inbox early;
    try {
        while (early.view().find('\n') == std::string_view::npos && early.size() <= kMaxHeaderSize
            && early.receiveSome(socket, budget)) {}
    } catch (const Failure&) {
        // The reset after the answer: what came before it has been read.
    }
    std::string_view line = early.view().substr(0, early.view().find('\n'));
    if (line.size() < early.size()) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (const std::optional<httpwire::StatusLine> status = httpwire::parseStatusLine(line);
            status && status->status >= 400)
            throw statusFailure(status->status, status->reason);
    }
    throw Failure{systemError(sendError)};
}

// Receives the reply header into received, which then also holds the start of
// the body. Nothing when the reply cannot be read as HTTP: a malformed status
// line, a close within the header, a header beyond its bound.
std::optional<httpwire::ReplyHeader> receiveHeader(const Socket& socket, Inbox& received, const Budget& budget)
{
    // The header is parsed again only when a line that may end it has come, so a
    // peer that sends it byte by byte costs no more than one that sends it whole.
    bool statusLineRead = false;
    std::size_t searched = 0;
    while (true) {
        const std::string_view text = received.view();
        const std::size_t from = searched < 2 ? 0 : searched - 2;
        const bool mayEnd
            = text.find("\n\n", from) != std::string_view::npos || text.find("\n\r\n", from) != std::string_view::npos;
        if (mayEnd || (!statusLineRead && text.find('\n') != std::string_view::npos)) {
            statusLineRead = true;
            const httpwire::HeaderParse parse = httpwire::parseReplyHeader(text);
            if (parse.state == httpwire::HeaderState::Malformed)
                return std::nullopt;
            if (parse.state == httpwire::HeaderState::Complete)
                return parse.header.size <= kMaxHeaderSize ? std::optional(parse.header) : std::nullopt;
        }
        searched = text.size();
        if (text.size() > kMaxHeaderSize || !received.receiveSome(socket, budget))
            return std::nullopt;
    }
}

// One request from its start to its end, on the worker thread. Everything it
// reads is a copy: nothing here is shared with the calling thread until it has
// ended.
struct Transfer {
    bool post = false;
    std::string url;
    std::string sendStream;
    std::string accept;
    std::string agent;
    std::string contentType;
    HttpLimits limits;
    Resolver resolver;

    // The reply body as far as it arrived; empty until a reply header was read.
    Inbox body;
    std::optional<std::string> error;

    void run()
    {
        try {
            perform();
        } catch (const Failure& failure) {
            error = failure.message;
        } catch (const std::bad_alloc&) {
            body.discard();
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
        const Budget budget{limits, Clock::now() + limits.requestTimeout};
        httpwire::AddressFault fault{};
        auto address = httpwire::parseAddress(url, &fault);
        if (!address)
            throw addressFailure(fault, url);
        for (int followed = 0;; ++followed) {
            Socket socket = connectTo(*address, budget);
            const httpwire::RequestHeaders headers{accept, agent, contentType};
            if (const int sendError
                = sendAll(socket, httpwire::requestText(post, *address, headers, sendStream), budget))
                failWithEarlyReply(socket, budget, sendError);

            Inbox received;
            const std::optional<httpwire::ReplyHeader> read = receiveHeader(socket, received, budget);
            if (!read)
                return;
            const httpwire::ReplyHeader& header = *read;

            if (header.status >= 400)
                throw statusFailure(header.status, header.reason);

            const bool declaredEmpty = header.contentLength && *header.contentLength == 0;
            if (header.location && !header.location->empty() && !declaredEmpty) {
                if (followed == limits.maxRedirects)
                    throw Failure{"too many redirections (more than " + std::to_string(limits.maxRedirects) + ")"};
                auto next = httpwire::resolveLocation(*address, *header.location, &fault);
                if (!next)
                    throw addressFailure(fault, *header.location);
                address = std::move(next);
                // What follows a redirection is fetched, never posted.
                post = false;
                sendStream.clear();
                continue;
            }

            body = std::move(received);
            body.erasePrefix(header.size);
            // A declared size only sizes the buffer: the body still ends at the close.
            if (header.contentLength && *header.contentLength <= limits.maxBodySize)
                body.reserve(std::size_t(*header.contentLength) + kReceiveChunk);
            receiveBody(socket, budget);
            return;
        }
    }

    Socket connectTo(const httpwire::Address& address, const Budget& budget)
    {
        const std::optional<std::vector<SocketAddress>> found = resolver(address.host, address.port);
        if (!found || found->empty())
            throw Failure{"can't resolve hostname to IP address"};
        // The connect time-out counts from here: a slow lookup takes nothing of it.
        const Clock::time_point connectEnd = Clock::now() + limits.connectTimeout;
        ConnectOutcome outcome
            = connectFirst(interleaveFamilies(*found), std::min(connectEnd, budget.requestEnd), limits.attemptDelay);
        if (outcome.socket.valid())
            return std::move(outcome.socket);
        if (outcome.error == ETIMEDOUT && budget.requestEnd < connectEnd && Clock::now() >= budget.requestEnd)
            throw budget.requestTimedOut();
        throw Failure{(outcome.notStarted ? "can't connect: " : "") + systemError(outcome.error)};
    }

    // The body is everything until the peer closes; a close at any point is its end.
    void receiveBody(const Socket& socket, const Budget& budget)
    {
        do {
            if (body.size() > limits.maxBodySize) {
                body.discard();
                throw Failure{"reply too large: more than " + sizeText(limits.maxBodySize)};
            }
        } while (body.receiveSome(socket, budget));
    }
};

} // namespace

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

    Transfer transfer;
    transfer.post = method == Method::Post;
    transfer.url = url;
    if (sendStream)
        transfer.sendStream = *sendStream;
    transfer.accept = Accept;
    transfer.agent = Agent;
    transfer.contentType = ContentTypePost;
    transfer.limits = limits;
    transfer.resolver = resolver;

    url_ = url;
    busy_ = true;
    // Ready again on every path, also when waiting raised.
    struct Ready {
        bool& busy;
        ~Ready() { busy = false; }
    } ready{busy_};
    runAside(waiter_, [&transfer] { transfer.run(); });

    if (receiveStream)
        *receiveStream = transfer.body.take();
    if (transfer.error)
        throw EHttpException(*transfer.error);
}
