/*
 * Plays the remote side of network tests with real loopback sockets. A listening thread pairs
 * incoming connections with scripted replies and starts a thread for each, which records the
 * request, wakes whoever waits for it and then sends. One mutex guards the script, the recorded
 * requests, the open connections and the stop flag, and one condition variable announces both a
 * new request and the stop. A reply has to be queued before its connection is accepted, or the
 * default one goes out. Ports that refuse or ignore connections come from a socket that is bound
 * but not accepted on.
 */
#include "fakeserver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket bound to port of 127.0.0.1, or of ::1 for ipv6; a free port when it
// is 0, which it then holds.
int bindOnLoopback(std::uint16_t& port, bool ipv6 = false)
{
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    // Large enough for either family, and zeroed so that the fields not set below are zero.
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (ipv6) {
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        size = sizeof address;
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(storage);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        size = sizeof address;
    }
    auto* address = reinterpret_cast<sockaddr*>(&storage);
    if (::bind(fd, address, size) < 0 || ::getsockname(fd, address, &size) < 0) {
        ::close(fd);
        throw std::runtime_error(ipv6 ? "cannot bind on ::1" : "cannot bind on 127.0.0.1");
    }
    // Writing the number back through the reference is how a caller that passed 0 learns which
    // port the kernel picked.
    port = ntohs(
        ipv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port : reinterpret_cast<sockaddr_in&>(storage).sin_port);
    return fd;
}

int listenOnLoopback(std::uint16_t& port)
{
    const int fd = bindOnLoopback(port);
    if (::listen(fd, 64) < 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    return fd;
}

// The declared body size of a request header, 0 when it declares none.
std::size_t contentLength(std::string_view header)
{
    // The leading line break ties the match to the start of a header line, so "X-Content-Length:
    // 5" does not count.
    constexpr std::string_view kName = "\r\ncontent-length:";
    std::string lower(header);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::size_t at = lower.find(kName);
    if (at == std::string::npos)
        return 0;
    // strtoull skips the blanks before the number and stops at the line break after it; a value
    // that is no number gives 0.
    return std::size_t(std::strtoull(lower.c_str() + at + kName.size(), nullptr, 10));
}

// The whole request, or what came before the peer closed; the header alone
// when headerOnly.
std::string readRequest(int fd, bool headerOnly)
{
    std::string received;
    char chunk[4096];
    // npos means that the end of the header has not been seen yet, so the total is still unknown.
    std::size_t wanted = std::string::npos;
    while (wanted == std::string::npos || received.size() < wanted) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        received.append(chunk, std::size_t(got));
        if (wanted == std::string::npos) {
            // Searches all that has arrived, not just the new chunk, because the blank line may be
            // split between two reads. For "POST / HTTP/1.0", "Content-Length: 3" and the body
            // "abc", end is 34 and wanted becomes 34 + 4 + 3 = 41.
            const std::size_t end = received.find("\r\n\r\n");
            if (end != std::string::npos)
                wanted = end + 4 + (headerOnly ? 0 : contentLength(std::string_view(received).substr(0, end + 2)));
        }
    }
    return received;
}

// False once the peer is gone.
bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; the SIGPIPE sent
        // otherwise would end the test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

} // namespace

FakeServer::FakeServer() : listener_(listenOnLoopback(port_)), acceptor_([this] { acceptLoop(); }) {}

FakeServer::~FakeServer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Shutting down wakes a serving thread blocked in recv or send. Closing is left to that
        // thread, which takes the descriptor off the list under this same mutex, so the numbers
        // seen here are still open ones.
        for (const int connection : connections_)
            ::shutdown(connection, SHUT_RDWR);
    }
    // Wakes the threads that hold a silent connection open until the stop.
    changed_.notify_all();
    // Wakes the accept loop.
    ::shutdown(listener_, SHUT_RDWR);
    // The accept loop is what adds to servers_, so once it has ended the list can be walked
    // without the lock. The joins that follow wait for a reply still blocked in its before
    // function, so a gate must be opened by then.
    acceptor_.join();
    ::close(listener_);
    for (std::thread& server : servers_)
        server.join();
}

std::string FakeServer::host() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::string FakeServer::url(std::string_view target) const
{
    return "http://" + host() + std::string(target);
}

void FakeServer::enqueue(Reply reply)
{
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
}

void FakeServer::enqueue(std::string raw)
{
    enqueue(Reply{.raw = std::move(raw)});
}

std::vector<std::string> FakeServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeServer::waitForRequests(std::size_t count, std::chrono::milliseconds bound) const
{
    std::unique_lock lock(mutex_);
    // Rechecked at each wake-up; false when the bound passes with fewer requests recorded.
    return changed_.wait_for(lock, bound, [&] { return requests_.size() >= count; });
}

std::string FakeServer::reply(int status, std::string_view reason, std::string_view body)
{
    return "HTTP/1.0 " + std::to_string(status) + " " + std::string(reason)
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

void FakeServer::acceptLoop()
{
    while (true) {
        // Blocks without the mutex, which is taken only once accept has returned.
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        if (connection < 0) {
            // The destructor sets the flag before it shuts the listener down, so the failure this
            // causes ends the loop; after another failure accept is tried again.
            if (stopping_)
                return;
            continue;
        }
        // The destructor has already gone through connections_, so a connection accepted this late
        // is closed here.
        if (stopping_) {
            ::close(connection);
            return;
        }
        Reply reply{.raw = std::string(kDefaultReply)};
        if (!script_.empty()) {
            reply = std::move(script_.front());
            script_.pop_front();
        }
        // Listed before its thread starts and under the same lock, so serve() finds the entry when
        // it removes it.
        connections_.push_back(connection);
        servers_.emplace_back(
            [this, connection, reply = std::move(reply)]() mutable { serve(connection, std::move(reply)); });
    }
}

void FakeServer::serve(int connection, Reply reply)
{
    std::string request = readRequest(connection, reply.beforeBody);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the reply's before function runs, so waitForRequests() can return while
        // the reply is still held back.
        requests_.push_back(std::move(request));
    }
    changed_.notify_all();

    if (reply.before)
        reply.before();
    if (reply.pieceSize == 0) {
        sendAll(connection, reply.raw);
    } else {
        // Without this the kernel could gather several small pieces into one segment.
        const int noDelay = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        // The last piece may be shorter: 5 bytes in pieces of 2 go out as 2, 2 and 1.
        for (std::size_t at = 0; at < reply.raw.size(); at += reply.pieceSize) {
            if (!sendAll(connection, std::string_view(reply.raw).substr(at, reply.pieceSize)))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (reply.holdOpen) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_; });
    } else if (!reply.beforeBody) {
        // Let the client read everything before the connection goes: a close with
        // unread bytes would reset it.
        ::shutdown(connection, SHUT_WR);
        char drain[4096];
        while (::recv(connection, drain, sizeof drain, 0) > 0) {}
    }

    std::lock_guard lock(mutex_);
    // Removed before the close and under the lock: the kernel may give a closed number to the next
    // connection, and the destructor would then shut down the wrong one.
    connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
    ::close(connection);
}

FakeServer::Reply ReplyGate::hold(std::string raw)
{
    // The lambda keeps its own copy of the shared future, so one gate can hold back several
    // replies.
    return {.raw = std::move(raw), .before = [opened = opened_] { opened.wait(); }};
}

void ReplyGate::open()
{
    // A promise takes its value once and throws at a second try, hence the flag. It is a plain
    // bool, so two threads must not open the gate at the same time.
    if (!std::exchange(isOpen_, true))
        opening_.set_value();
}

DeadPort::DeadPort(Kind kind, Family family, std::uint16_t port)
    : family_(family), port_(port), socket_(bindOnLoopback(port_, family == Family::Ipv6))
{
    if (kind == Kind::Refusing)
        return;
    ::listen(socket_, 0);
    // Fills the queue of the listener that never accepts; the kernel then drops
    // every further connection request unanswered.
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&storage), &size);
    // On Linux a backlog of 0 still has room for one connection, so the first fills the queue and
    // the second is already left waiting. Non-blocking sockets keep that second connect from
    // stalling the constructor.
    for (int i = 0; i < 2; ++i) {
        const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&storage), size);
        queued_.push_back(fd);
    }
}

DeadPort::~DeadPort()
{
    for (const int fd : queued_)
        ::close(fd);
    ::close(socket_);
}

std::string DeadPort::ip() const
{
    return family_ == Family::Ipv6 ? "::1" : "127.0.0.1";
}

std::string DeadPort::host() const
{
    const std::string port = ":" + std::to_string(port_);
    // The brackets keep the colons of the IPv6 address apart from the one before the port.
    return family_ == Family::Ipv6 ? "[::1]" + port : "127.0.0.1" + port;
}
