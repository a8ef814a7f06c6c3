#include "casename.h"
#include "httpwire.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using httpwire::Address;
using httpwire::AddressFault;
using httpwire::HeaderState;

namespace {

struct AddressCase {
    const char* name;
    std::string url;
    // Empty when the address is refused.
    std::string authority;
    std::string host;
    std::uint16_t port;
    std::string target;
    // Why the address is refused.
    AddressFault fault = AddressFault::None;

    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class ParseAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(ParseAddress, TakesTheAddressApart)
{
    const AddressCase& c = GetParam();
    AddressFault fault = AddressFault::Scheme;
    const std::optional<Address> address = httpwire::parseAddress(c.url, &fault);
    EXPECT_EQ(fault, c.fault);
    if (c.authority.empty()) {
        EXPECT_FALSE(address);
        return;
    }
    ASSERT_TRUE(address);
    EXPECT_EQ(address->authority, c.authority);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->target, c.target);
}

const AddressCase kAddressCases[] = {
    {"PathAndQuery", "http://rankscout.invalid/app/i.php?a=login", "rankscout.invalid", "rankscout.invalid", 80,
        "/app/i.php?a=login"},
    {"Port", "http://127.0.0.1:8080/home/", "127.0.0.1:8080", "127.0.0.1", 8080, "/home/"},
    {"NoPath", "http://example.com", "example.com", "example.com", 80, "/"},
    {"QueryWithoutPath", "http://example.com?q=1", "example.com", "example.com", 80, "/?q=1"},
    {"FragmentDropped", "http://example.com/a?b#c", "example.com", "example.com", 80, "/a?b"},
    {"SchemeInCapitals", "HTTP://Example.com/", "Example.com", "Example.com", 80, "/"},
    {"Ipv6Literal", "http://[::1]:81/x", "[::1]:81", "::1", 81, "/x"},
    {"Https", "https://example.com/", "", "", 0, "", AddressFault::Scheme},
    {"NoScheme", "example.com/", "", "", 0, "", AddressFault::Scheme},
    {"EmptyHost", "http:///path", "", "", 0, "", AddressFault::Host},
    {"PortZero", "http://example.com:0/", "", "", 0, "", AddressFault::Port},
    {"PortTooLarge", "http://example.com:65536/", "", "", 0, "", AddressFault::Port},
    {"PortNotANumber", "http://example.com:8o/", "", "", 0, "", AddressFault::Port},
    {"UserName", "http://user@example.com/", "", "", 0, "", AddressFault::UserInfo},
    {"LineBreakInHost", "http://a.test\r\nX-Injected: 1/", "", "", 0, "", AddressFault::Host},
    {"EmptyPort", "http://example.com:/", "", "", 0, "", AddressFault::Port},
    {"UserAndPassword", "http://user:secret@example.com:80/", "", "", 0, "", AddressFault::UserInfo},
    {"UnclosedIpv6Literal", "http://[::1/x", "", "", 0, "", AddressFault::Host},
    {"BlankInPathEncoded", "http://a.test/a b", "a.test", "a.test", 80, "/a%20b"},
};

INSTANTIATE_TEST_SUITE_P(Urls, ParseAddress, testing::ValuesIn(kAddressCases), CaseName());

struct LocationCase {
    const char* name;
    std::string location;
    // Empty when the location leads nowhere this client can go.
    std::string url;

    friend void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }
};

class ResolveLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(ResolveLocation, LeadsFromTheBaseAddress)
{
    // The base has a port, a folder, a page and a query, so that each row shows which of them
    // survive: ?z=3 keeps /dir/page, next keeps only /dir/, and /root?y=2 keeps neither.
    const std::optional<Address> base = httpwire::parseAddress("http://a.test:81/dir/page?x=1");
    ASSERT_TRUE(base);
    const std::optional<Address> next = httpwire::resolveLocation(*base, GetParam().location);
    if (GetParam().url.empty()) {
        EXPECT_FALSE(next);
        return;
    }
    ASSERT_TRUE(next);
    // The authority carries the port, so a lost or wrongly inherited port fails the comparison
    // too.
    EXPECT_EQ("http://" + next->authority + next->target, GetParam().url);
}

// Dot segments are resolved in the path alone: ../x from /dir/ gives /x, and going up beyond the
// root stays at the root, but ../b in a query is left as it is. A colon makes a scheme only when
// no slash comes before it, so 2024/a:b is a path while mailto: is refused. A carriage return
// becomes %0D and so cannot start a header line of its own.
const LocationCase kLocationCases[] = {
    {"Absolute", "http://b.test/other", "http://b.test/other"},
    {"SchemeRelative", "//c.test:82/p", "http://c.test:82/p"},
    {"AbsolutePath", "/root?y=2", "http://a.test:81/root?y=2"},
    {"RelativePath", "next", "http://a.test:81/dir/next"},
    {"QueryOnly", "?z=3", "http://a.test:81/dir/page?z=3"},
    {"BlanksAround", "  /trimmed ", "http://a.test:81/trimmed"},
    {"ColonInPathIsNoScheme", "/a:b", "http://a.test:81/a:b"},
    {"ColonInRelativePathIsNoScheme", "2024/a:b", "http://a.test:81/dir/2024/a:b"},
    {"ParentSegment", "../x", "http://a.test:81/x"},
    {"CurrentSegment", "./x?q", "http://a.test:81/dir/x?q"},
    {"ParentAlone", "..", "http://a.test:81/"},
    {"ParentsBeyondTheRoot", "/../../x/./y", "http://a.test:81/x/y"},
    {"DotsInQueryStay", "/p?a=../b", "http://a.test:81/p?a=../b"},
    {"LineBreakCannotSplitTheRequest", "/x\rX-Injected: 1", "http://a.test:81/x%0DX-Injected:%201"},
    {"BytesBeyondAsciiEncoded", "/\xE7\xBD\x91", "http://a.test:81/%E7%BD%91"},
    {"OtherScheme", "https://b.test/", ""},
    {"MailTo", "mailto:someone@b.test", ""},
};

INSTANTIATE_TEST_SUITE_P(Locations, ResolveLocation, testing::ValuesIn(kLocationCases), CaseName());

TEST(RequestText, GetAndPostInTheirHeaderOrder)
{
    const Address address = *httpwire::parseAddress("http://127.0.0.1:8080/i.php?a=x");
    const httpwire::RequestHeaders headers{"*/*", "Agent/1", "application/x-www-form-urlencoded"};
    // A GET drops the body it is given and sends neither Content-Type nor Content-Length.
    EXPECT_EQ(httpwire::requestText(false, address, headers, "ignored"),
        "GET /i.php?a=x HTTP/1.0\r\nAccept: */*\r\nUser-Agent: Agent/1\r\nHost: 127.0.0.1:8080\r\n\r\n");
    // The length counts the encoded bytes: a=%E4 has 5.
    EXPECT_EQ(httpwire::requestText(true, address, headers, "a=%E4"),
        "POST /i.php?a=x HTTP/1.0\r\nAccept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "User-Agent: Agent/1\r\nHost: 127.0.0.1:8080\r\nContent-Length: 5\r\n\r\na=%E4");
}

TEST(ReplyHeader, IsIncompleteUntilItsBlankLineHasArrived)
{
    const std::string reply = "HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 4\r\n\r\nbody";
    // The last 4 bytes are the body, so the header's size includes its blank line.
    const std::size_t headerSize = reply.size() - 4;
    // Stops one byte short of the full header, where only the final line feed is missing; even
    // then the header may not count as complete.
    for (std::size_t length = 0; length < headerSize; ++length)
        ASSERT_EQ(httpwire::parseReplyHeader(std::string_view(reply).substr(0, length)).state, HeaderState::Incomplete)
            << "after " << length << " bytes";
    const httpwire::HeaderParse parse = httpwire::parseReplyHeader(reply);
    ASSERT_EQ(parse.state, HeaderState::Complete);
    EXPECT_EQ(parse.header.status, 302);
    EXPECT_EQ(parse.header.reason, "Found");
    EXPECT_EQ(parse.header.location, "/next");
    EXPECT_EQ(parse.header.contentLength, 4u);
    // The size is also the offset at which the body starts in the same buffer.
    EXPECT_EQ(parse.header.size, headerSize);
}

struct HeaderCase {
    const char* name;
    std::string reply;
    HeaderState state;
    int status;
    std::string reason;
    std::optional<std::uint64_t> contentLength;
    std::optional<std::string> location;

    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class ParseReplyHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(ParseReplyHeader, ReadsTheStatusAndTheHeaders)
{
    const HeaderCase& c = GetParam();
    const httpwire::HeaderParse parse = httpwire::parseReplyHeader(c.reply);
    ASSERT_EQ(parse.state, c.state);
    if (c.state != HeaderState::Complete)
        return;
    EXPECT_EQ(parse.header.status, c.status);
    EXPECT_EQ(parse.header.reason, c.reason);
    EXPECT_EQ(parse.header.contentLength, c.contentLength);
    EXPECT_EQ(parse.header.location, c.location);
}

const HeaderCase kHeaderCases[] = {
    {"ReasonWithBlanks", "HTTP/1.1 404 Not Found\r\n\r\n", HeaderState::Complete, 404, "Not Found", std::nullopt,
        std::nullopt},
    {"NoReason", "HTTP/1.0 500\r\n\r\n", HeaderState::Complete, 500, "", std::nullopt, std::nullopt},
    {"BareLineFeeds", "HTTP/1.0 200 OK\nContent-Length: 3\n\nabc", HeaderState::Complete, 200, "OK", 3, std::nullopt},
    {"LocationInLowerCase", "HTTP/1.0 302 Found\r\nlocation: /next\r\n\r\n", HeaderState::Complete, 302, "Found",
        std::nullopt, "/next"},
    {"LocationInCapitals", "HTTP/1.0 301 Moved\r\nLOCATION:http://a.test/x \r\n\r\n", HeaderState::Complete, 301,
        "Moved", std::nullopt, "http://a.test/x"},
    {"NameInOtherCase", "HTTP/1.0 200 OK\r\ncontent-LENGTH:  7 \r\n\r\n", HeaderState::Complete, 200, "OK", 7,
        std::nullopt},
    {"LengthNotANumber", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", HeaderState::Complete, 200, "OK",
        std::nullopt, std::nullopt},
    {"LineWithoutColonSkipped", "HTTP/1.0 200 OK\r\nnonsense\r\n\r\n", HeaderState::Complete, 200, "OK", std::nullopt,
        std::nullopt},
    {"Garbage", "<html>hello</html>\r\n\r\n", HeaderState::Malformed, 0, "", std::nullopt, std::nullopt},
    {"StatusNotThreeDigits", "HTTP/1.0 20 OK\r\n\r\n", HeaderState::Malformed, 0, "", std::nullopt, std::nullopt},
    {"StatusRunsOn", "HTTP/1.0 2000 OK\r\n\r\n", HeaderState::Malformed, 0, "", std::nullopt, std::nullopt},
    {"StatusLineAloneSoFar", "HTTP/1.0 200 OK\r\n", HeaderState::Incomplete, 0, "", std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Replies, ParseReplyHeader, testing::ValuesIn(kHeaderCases), CaseName());

} // namespace
