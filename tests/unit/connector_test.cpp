/*
 * Checks the order in which interleaveFamilies puts the addresses of a lookup: the families take
 * turns and each keeps its own order. Cases are written as short names that addressOf turns into
 * socket addresses and nameOf turns back, so a mismatch prints readable names.
 */
#include "casename.h"
#include "connector.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// "4:a" and "6:b" stand for the IPv4 address 10.0.0.a and the IPv6 one fd00::b.
SocketAddress addressOf(const std::string& name)
{
    // Skips the family digit and the colon: "4:3" becomes 10.0.0.3. The result of numeric() is
    // dereferenced unchecked, so a name must form a valid address.
    const std::string tail = name.substr(2);
    return *SocketAddress::numeric(name[0] == '4' ? "10.0.0." + tail : "fd00::" + tail, 80);
}

std::string nameOf(const SocketAddress& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.family() == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address.storage).sin_addr, text, sizeof text);
        // Cuts off the fixed prefix, the reverse of addressOf.
        return "4:" + std::string(text).substr(std::string("10.0.0.").size());
    }
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address.storage).sin6_addr, text, sizeof text);
    return "6:" + std::string(text).substr(std::string("fd00::").size());
}

struct OrderCase {
    const char* name;
    std::vector<std::string> given;
    std::vector<std::string> tried;

    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class AddressOrder : public testing::TestWithParam<OrderCase> {};

} // namespace

TEST_P(AddressOrder, InterleavesTheFamiliesStartingWithTheFirstGiven)
{
    std::vector<SocketAddress> given;
    for (const std::string& name : GetParam().given)
        given.push_back(addressOf(name));
    std::vector<std::string> tried;
    for (const SocketAddress& address : interleaveFamilies(given))
        tried.push_back(nameOf(address));
    EXPECT_EQ(tried, GetParam().tried);
}

// In Ipv6First the turns go 6:1, 4:1, 6:2, 4:2; IPv4 has then run out, so 6:3 follows on its own.
const OrderCase kOrderCases[] = {
    {"Nothing", {}, {}},
    {"OneFamilyKeepsItsOrder", {"4:3", "4:1", "4:2"}, {"4:3", "4:1", "4:2"}},
    {"Ipv6First", {"6:1", "6:2", "6:3", "4:1", "4:2"}, {"6:1", "4:1", "6:2", "4:2", "6:3"}},
    {"Ipv4FirstWhenTheLookupPrefersIt", {"4:1", "6:1", "6:2"}, {"4:1", "6:1", "6:2"}},
    {"MixedAsGiven", {"6:1", "4:1", "4:2", "6:2"}, {"6:1", "4:1", "6:2", "4:2"}},
};

INSTANTIATE_TEST_SUITE_P(Lookups, AddressOrder, testing::ValuesIn(kOrderCases), CaseName());
