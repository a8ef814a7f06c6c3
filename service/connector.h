#pragma once

#include "descriptor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>

// One address of a host, with its port, as a socket connects to it.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t size = 0;

    int family() const { return storage.ss_family; }

    // From a numeric IPv4 or IPv6 text; nothing for anything else.
    static std::optional<SocketAddress> numeric(const std::string& ip, std::uint16_t port);
};

// The addresses of host, each with port, in the order the lookup gives them;
// nothing when the name cannot be resolved.
using Resolver = std::function<std::optional<std::vector<SocketAddress>>(const std::string& host, std::uint16_t port)>;

// The system's resolver (getaddrinfo), bounded by the resolver's own time-out.
std::optional<std::vector<SocketAddress>> systemResolve(const std::string& host, std::uint16_t port);

// The order in which to try addresses: as given within each family, the
// families taking turns, starting with the family of the first address (the
// lookup's own preference, IPv6 where it is usable).
std::vector<SocketAddress> interleaveFamilies(const std::vector<SocketAddress>& addresses);

// How a race for a connection ended.
struct ConnectOutcome {
    // The connection that stood first; not valid when none did.
    FileDescriptor socket;
    // When none did: the error number that tells most of why. A refusal comes
    // before any other failure, any failure before a time-out (ETIMEDOUT), and a
    // time-out before a socket that could not even be made.
    int error = 0;
    // The error is the one of making a socket, not of connecting it.
    bool notStarted = false;
};

// Connects to one of addresses, tried in their order, as RFC 8305 section 5
// races them: the first attempt starts at once, the next one whenever the
// running ones have not connected within attemptDelay, or at once when one
// fails. The first connection to stand wins and every other attempt is closed.
// The deadline bounds the whole race.
ConnectOutcome connectFirst(const std::vector<SocketAddress>& addresses, std::chrono::steady_clock::time_point deadline,
    std::chrono::milliseconds attemptDelay);
