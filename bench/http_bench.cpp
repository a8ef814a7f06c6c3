// A GET of a large body from a loopback server through HttpCli, beside a plain
// blocking socket read of the same reply from the same server that keeps the
// body as it comes: the component's worker thread, its waiter, its parsing and
// the way it grows the body should cost little next to the read, in time and in
// peak memory. Each size is served with a declared Content-Length and without.
//
// peak_MiB is the resident high-water mark one request adds to the process: the
// mark is reset before the request (/proc/self/clear_refs) and read after it.

#include "httpcli.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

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
    BodyServer(std::size_t bodySize, bool declared)
        : reply_("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
            + (declared ? "Content-Length: " + std::to_string(bodySize) + "\r\n" : std::string()) + "\r\n"
            + std::string(bodySize, 'x'))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) < 0
            || ::listen(listener_, 16) < 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) < 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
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

// Every large buffer its own mapping, returned to the system when freed: glibc's
// moving threshold would otherwise keep freed buffers in the heap and let one
// step's peak depend on the steps before it.
const bool kFixedMmapThreshold = ::mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;

// One server for each size and form of reply, alive for the whole run.
BodyServer& server(std::size_t bodySize, bool declared)
{
    static std::map<std::pair<std::size_t, bool>, std::unique_ptr<BodyServer>> servers;
    auto& slot = servers[{bodySize, declared}];
    if (!slot)
        slot = std::make_unique<BodyServer>(bodySize, declared);
    return *slot;
}

// A field of /proc/self/status in KiB.
long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = 0;
    while (status >> name) {
        if (name == field + ":" && status >> value)
            return value;
        status.ignore(1 << 10, '\n');
    }
    return -1;
}

// The resident memory one measured step adds at its peak, over the steps of one
// benchmark: the high-water mark is reset before each step.
class ResidentPeak {
public:
    void start()
    {
        // Memory freed by the last step goes back to the system before the mark
        // is reset, so each step is measured alike.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        before_ = statusKiB("VmRSS");
    }

    void stop() { peakKiB_ = std::max(peakKiB_, statusKiB("VmHWM") - before_); }

    void report(benchmark::State& state) const { state.counters["peak_MiB"] = double(peakKiB_) / 1024.0; }

private:
    long before_ = 0;
    long peakKiB_ = 0;
};

std::size_t bodySizeOf(const benchmark::State& state)
{
    return std::size_t(state.range(0)) * kMiB;
}

bool declaredIn(const benchmark::State& state)
{
    return state.range(1) != 0;
}

// Times fetch, which receives one reply body into its argument, once for each
// iteration, and takes the resident peak of each; fetch gives an error text when
// it failed.
template <class Fetch>
void measure(benchmark::State& state, Fetch fetch)
{
    const std::size_t bodySize = bodySizeOf(state);
    ResidentPeak peak;
    for (auto _ : state) {
        state.PauseTiming();
        peak.start();
        state.ResumeTiming();
        std::string body;
        if (const std::string error = fetch(body); !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (body.size() < bodySize) {
            state.SkipWithError("short body");
            break;
        }
        benchmark::DoNotOptimize(body.data());
        state.PauseTiming();
        peak.stop();
        body = std::string();
        state.ResumeTiming();
    }
    peak.report(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bodySize));
}

void HttpCliGet(benchmark::State& state)
{
    const std::string url
        = "http://127.0.0.1:" + std::to_string(server(bodySizeOf(state), declaredIn(state)).port()) + "/page";
    HttpCli cli;
    measure(state, [&](std::string& body) -> std::string {
        try {
            cli.Get(url, &body);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    });
}

// The anchor: a blocking read of the whole reply, header and body, into a string
// that grows as the bytes come.
void PlainSocketRead(benchmark::State& state)
{
    const sockaddr_in address = loopback(server(bodySizeOf(state), declaredIn(state)).port());
    const std::string request = "GET /page HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    char chunk[64 * 1024];
    measure(state, [&](std::string& received) -> std::string {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0
            || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
            ::close(fd);
            return "cannot connect";
        }
        ssize_t n;
        while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, std::size_t(n));
        ::close(fd);
        return {};
    });
}

// Body size in MiB, and whether the reply declares it.
void Replies(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"MiB", "declared"});
    for (const std::int64_t mebibytes : {1, 30})
        for (const std::int64_t declared : {0, 1})
            benchmark->Args({mebibytes, declared});
}

} // namespace

BENCHMARK(PlainSocketRead)->Apply(Replies)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HttpCliGet)->Apply(Replies)->Unit(benchmark::kMillisecond)->UseRealTime();
