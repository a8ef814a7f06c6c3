#include "connector.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// How much an error number tells a user about a host that could not be reached.
int weight(int error, bool notStarted)
{
    if (notStarted)
        return 0;
    if (error == ETIMEDOUT)
        return 1;
    if (error == ECONNREFUSED)
        return 3;
    return 2;
}

template <class SocketAddressType>
SocketAddress fromNative(const SocketAddressType& native)
{
    SocketAddress address;
    std::memcpy(&address.storage, &native, sizeof native);
    address.size = sizeof native;
    return address;
}

// The race's failures so far, reduced to the one that tells most.
class FailureRecord {
public:
    void add(int error, bool notStarted)
    {
        // The first of equal weight stays: it belongs to the preferred address.
        if (weight(error, notStarted) > weight_) {
            weight_ = weight(error, notStarted);
            outcome_.error = error;
            outcome_.notStarted = notStarted;
        }
    }

    ConnectOutcome outcome() { return std::move(outcome_); }

private:
    int weight_ = -1;
    ConnectOutcome outcome_;
};

} // namespace

std::optional<SocketAddress> SocketAddress::numeric(const std::string& ip, std::uint16_t port)
{
    sockaddr_in v4{};
    if (::inet_pton(AF_INET, ip.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        return fromNative(v4);
    }
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET6, ip.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        return fromNative(v6);
    }
    return std::nullopt;
}

std::optional<std::vector<SocketAddress>> systemResolve(const std::string& host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);

    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.size = entry->ai_addrlen;
        addresses.push_back(address);
    }
    if (addresses.empty())
        return std::nullopt;
    return addresses;
}

std::vector<SocketAddress> interleaveFamilies(const std::vector<SocketAddress>& addresses)
{
    if (addresses.empty())
        return {};
    const int firstFamily = addresses.front().family();
    std::vector<const SocketAddress*> first;
    std::vector<const SocketAddress*> other;
    for (const SocketAddress& address : addresses)
        (address.family() == firstFamily ? first : other).push_back(&address);

    std::vector<SocketAddress> ordered;
    ordered.reserve(addresses.size());
    for (std::size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size())
            ordered.push_back(*first[i]);
        if (i < other.size())
            ordered.push_back(*other[i]);
    }
    return ordered;
}

ConnectOutcome connectFirst(
    const std::vector<SocketAddress>& addresses, Clock::time_point deadline, std::chrono::milliseconds attemptDelay)
{
    FailureRecord failures;
    // The attempts under way; those left here when the race ends are closed.
    std::vector<FileDescriptor> running;
    std::size_t next = 0;
    Clock::time_point nextStart = Clock::now();
    while (true) {
        Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;

        // One attempt starts once its delay is over, or at once when nothing runs;
        // an address that fails at once hands over to the next one straight away.
        while (next < addresses.size() && (running.empty() || now >= nextStart)) {
            const SocketAddress& address = addresses[next++];
            FileDescriptor socket(::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (!socket.valid()) {
                failures.add(errno, true);
                continue;
            }
            if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.size) == 0) {
                ConnectOutcome won;
                won.socket = std::move(socket);
                return won;
            }
            if (errno != EINPROGRESS) {
                failures.add(errno, false);
                continue;
            }
            running.push_back(std::move(socket));
            now = Clock::now();
            nextStart = now + attemptDelay;
        }
        if (running.empty())
            return failures.outcome();

        const Clock::time_point until = next < addresses.size() ? std::min(deadline, nextStart) : deadline;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        std::vector<pollfd> entries;
        entries.reserve(running.size());
        for (const FileDescriptor& socket : running)
            entries.push_back(pollfd{socket.fd(), POLLOUT, 0});
        const int ready
            = ::poll(entries.data(), entries.size(), int(std::clamp<long long>(wait.count(), 0, 1'000'000)));
        if (ready < 0 && errno != EINTR) {
            failures.add(errno, false);
            return failures.outcome();
        }
        if (ready <= 0)
            continue;

        std::vector<FileDescriptor> stillRunning;
        for (std::size_t i = 0; i < running.size(); ++i) {
            if (entries[i].revents == 0) {
                stillRunning.push_back(std::move(running[i]));
                continue;
            }
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(entries[i].fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
                error = errno;
            if (error == 0) {
                ConnectOutcome won;
                won.socket = std::move(running[i]);
                return won;
            }
            failures.add(error, false);
            // A failed attempt lets the next address start without waiting.
            nextStart = now;
        }
        running = std::move(stillRunning);
    }
    failures.add(ETIMEDOUT, false);
    return failures.outcome();
}
