// A GET of a 1 MiB body from a loopback server through HttpCli, beside a plain
// blocking socket read of the same reply from the same server: the component's
// worker thread, its waiter and its parsing should cost little next to the read.

#include "httpcli.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBodySize = std::size_t(1) << 20;

// Both fields go in network byte order. Port 0 asks the kernel for a free port when the address is
// bound.
sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Answers every connection with the same reply, one connection at a time.
class BodyServer {
public:
    // The reply carries no Content-Length, so under HTTP/1.0 the body ends where the server shuts
    // down its sending side.
    BodyServer() : reply_("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + std::string(kBodySize, 'x'))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        // getsockname overwrites the address with the one really bound, which is how the port
        // chosen for 0 becomes known.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) < 0
            || ::listen(listener_, 16) < 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) < 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        // Started last, since serve() uses the listener and the reply from its first step.
        thread_ = std::thread([this] { serve(); });
    }

    ~BodyServer()
    {
        // Set before the shutdown, which wakes a blocked accept4: the failing call must already
        // find the flag true, or the loop would go on and the join never return. The descriptor is
        // closed only once the thread has stopped using it.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }

private:
    void serve()
    {
        char request[4096];
        while (true) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (stopping_)
                    return;
                continue;
            }
            // The requests are small: one read takes the whole of one.
            if (::recv(connection, request, sizeof request, 0) > 0)
                for (std::size_t sent = 0; sent < reply_.size();) {
                    // One send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns
                    // a client that has gone into an error return instead of a SIGPIPE that ends
                    // the process.
                    const ssize_t n = ::send(connection, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += std::size_t(n);
                }
            ::shutdown(connection, SHUT_WR);
            // Reads until the client closes, because closing with unread input can reset the
            // connection and cost the client the end of the reply. The next connection waits until
            // then.
            while (::recv(connection, request, sizeof request, 0) > 0) {}
            ::close(connection);
        }
    }

    std::string reply_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

BodyServer& server()
{
    // Built at the first call, which both benchmarks make before their timed loops, and then
    // shared until the process exits.
    static BodyServer instance;
    return instance;
}

void HttpCliGet(benchmark::State& state)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(server().port()) + "/page";
    HttpCli cli;
    std::string body;
    for (auto _ : state) {
        // Emptied each round so that the size check judges this reply alone.
        body.clear();
        try {
            cli.Get(url, &body);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        if (body.size() != kBodySize) {
            state.SkipWithError("short body");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBodySize));
}

void PlainSocketRead(benchmark::State& state)
{
    const sockaddr_in address = loopback(server().port());
    const std::string request = "GET /page HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::string received;
    char chunk[64 * 1024];
    for (auto _ : state) {
        received.clear();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0
            || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
            state.SkipWithError("cannot connect");
            ::close(fd);
            break;
        }
        ssize_t n;
        // A full body takes at least 17 reads: 16 chunks of 64 KiB make 1 MiB, and the header
        // comes on top.
        while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, std::size_t(n));
        ::close(fd);
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBodySize));
}

} // namespace

// Wall time is what counts, as the work happens partly in other threads while the measured one
// blocks.
BENCHMARK(PlainSocketRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(HttpCliGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
