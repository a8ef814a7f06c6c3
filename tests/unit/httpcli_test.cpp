/*
 * Drives HttpCli over real loopback connections and checks three things: the body it stores, the
 * text of the error it raises and the bytes that reached the server. A test queues its replies
 * first, since the server hands them out in the order connections come, and then makes its
 * requests in that same order. Where the network itself has to misbehave, dead ports, a replaced
 * resolver or shortened limits stand in for it, and a special waiter runs code in the middle of a
 * request. Tables of cases cover odd replies and hosts with several addresses.
 */
#include "casename.h"
#include "errors.h"
#include "fakeserver.h"
#include "httpcli.h"
#include "requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using testing::AnyOf;
using testing::HasSubstr;
using testing::StartsWith;
using namespace std::chrono_literals;

namespace {

// The message of the error a request raised, or nothing when it returned.
template <class Request>
std::optional<std::string> failureOf(Request&& request)
{
    // Catches the component's own exception type alone; anything else passes through and fails the
    // test.
    try {
        request();
    } catch (const EHttpException& e) {
        return e.message();
    }
    return std::nullopt;
}

// A waiter that, like an event loop, lets something else happen while the
// request waits, then blocks until it has ended.
class WaiterThatRunsMeanwhile final : public Waiter {
public:
    // Runs at the first wait and not again; may be left empty.
    std::function<void()> meanwhile;

    void waitUntil(const std::function<bool()>& ended) override
    {
        // Emptied before it runs, so a wait that starts while it runs cannot start it a second
        // time.
        if (auto run = std::exchange(meanwhile, {}))
            run();
        blockingWaiter().waitUntil(ended);
    }
    // Has to reach the same waiter that waitUntil() blocks in, or the wait would not hear that the
    // request has ended.
    void notify() override { blockingWaiter().notify(); }
};

std::string header(std::string_view name, std::string_view value)
{
    return std::string(name) + ": " + std::string(value) + "\r\n";
}

// A resolver that gives every name these addresses, in this order.
Resolver resolvingTo(std::vector<SocketAddress> addresses)
{
    // Name and port are ignored. The addresses carry their own ports, so a URL without a port
    // still reaches a server on any port.
    return [addresses = std::move(addresses)](const std::string&, std::uint16_t) { return std::optional(addresses); };
}

SocketAddress addressOf(const std::string& ip, std::uint16_t port)
{
    // Throws when ip is not a numeric address, so a typing mistake in a test shows at once.
    return SocketAddress::numeric(ip, port).value();
}

// Bytes that differ from one position to the next, so a piece out of place shows.
std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    // Steps of 7 run through all 26 letters before they repeat: a, h, o, v, c. The second term
    // moves the pattern on by one letter every 4093 bytes, so a block displaced by a multiple of
    // 26 is noticed too.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 4093) % 26);
    return bytes;
}

} // namespace

TEST(HttpCli, GetSendsTheRequestOfTheWireFormAndReturnsTheBody)
{
    FakeServer server;
    server.enqueue(FakeServer::reply(200, "OK", "3|1|a|b"));
    HttpCli cli;
    std::string received;
    cli.Get(server.url("/app/rankscout/i.php?a=getwords&param1=5"), &received);

    EXPECT_EQ(received, "3|1|a|b");
    EXPECT_FALSE(cli.busy());
    ASSERT_EQ(server.requests().size(), 1u);
    // Compares the complete request, so an extra, missing or reordered header line fails the test.
    EXPECT_EQ(server.requests()[0], getRequest(server.host(), "/app/rankscout/i.php?a=getwords&param1=5"));
}

TEST(HttpCli, PostSendsTheStreamWithItsTypeAndLength)
{
    FakeServer server;
    server.enqueue(FakeServer::reply(200, "OK", "42"));
    HttpCli cli;
    std::string received;
    // The form is already percent-encoded and has to arrive unchanged, the empty second parameter
    // included.
    cli.Post(server.url("/app/rankscout/i.php?a=login"), "param1=%E4%B8%AD&param2=", &received);

    EXPECT_EQ(received, "42");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(
        server.requests()[0], postRequest(server.host(), "/app/rankscout/i.php?a=login", "param1=%E4%B8%AD&param2="));
}

namespace {

struct ReplyCase {
    const char* name;
    std::string raw;
    // What the receiving string holds afterwards, also when the request raised an error.
    std::string body;
    // Nothing when the request returns.
    std::optional<std::string> error;

    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class Replies : public testing::TestWithParam<ReplyCase> {};

} // namespace

TEST_P(Replies, GiveTheBodyOrTheError)
{
    const ReplyCase& c = GetParam();
    FakeServer server;
    server.enqueue(c.raw);
    HttpCli cli;
    std::string received;
    // The string starts empty, so an expected empty body means that nothing was stored.
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/"), &received); }), c.error);
    EXPECT_EQ(received, c.body);
    EXPECT_FALSE(cli.busy());
}

// Strings with a NUL inside are built with an explicit length, as a plain literal would end at the
// NUL. The rows show three outcomes: an error status raises its reason, or "HTTP status 503" when
// it has none, and stores no body; a reply whose header is malformed, cut off or too long returns
// normally with nothing; a declared length neither shortens the body nor makes a shorter one an
// error.
const ReplyCase kReplyCases[] = {
    {"BodyUntilTheServerCloses", "HTTP/1.0 200 OK\r\n\r\nno length, all of it", "no length, all of it", std::nullopt},
    {"BodyKeptByteForByte", FakeServer::reply(200, "OK", std::string(" Fail\r\n\0x", 9)),
        std::string(" Fail\r\n\0x", 9), std::nullopt},
    {"EmbeddedNul", "HTTP/1.0 200 OK\r\n\r\n" + std::string("a\0b", 3), std::string("a\0b", 3), std::nullopt},
    {"EmptyBody", FakeServer::reply(200, "OK", ""), "", std::nullopt},
    {"NotFound", FakeServer::reply(404, "Not Found", "<html>missing</html>"), "", "Not Found"},
    {"ServerError", FakeServer::reply(500, "Internal Server Error", "oops"), "", "Internal Server Error"},
    {"ErrorWithoutReason", "HTTP/1.0 503\r\n\r\n", "", "HTTP status 503"},
    {"ClosedMidBody", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this", "only this", std::nullopt},
    {"GarbageInsteadOfAStatusLine", "this is no HTTP reply\r\n\r\nbody", "", std::nullopt},
    {"ClosedWithinTheHeader", "HTTP/1.0 200 OK\r\nContent-Len", "", std::nullopt},
    {"HeaderBeyondItsBound", "HTTP/1.0 200 OK\r\nX-Long: " + std::string(70000, 'a') + "\r\n\r\nbody", "",
        std::nullopt},
    {"NothingAtAll", "", "", std::nullopt},
    {"BareLineFeeds", "HTTP/1.0 200 OK\nServer: x\n\nbody\r\n", "body\r\n", std::nullopt},
    {"RedirectDeclaredEmpty", "HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", "",
        std::nullopt},
    {"RedirectToHttps", "HTTP/1.0 301 Moved\r\nLocation: https://secure.test/\r\n\r\n", "",
        "unsupported address (only http:// is supported): https://secure.test/"},
    // The Location whatever the letter case of its name.
    {"RedirectNamedInCapitals", "HTTP/1.0 302 Found\r\nLOCATION: https://secure.test/x\r\n\r\n", "",
        "unsupported address (only http:// is supported): https://secure.test/x"},
    {"RedirectWithAUserName", "HTTP/1.0 302 Found\r\nLocation: http://me@other.test/\r\n\r\n", "",
        "invalid address: a user name or password before \"@\" is not supported: http://me@other.test/"},
    {"MoreThanDeclaredIsKept", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabcdef", "abcdef", std::nullopt},
    {"DeclaredBeyondTheBoundIsNoError", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nsmall", "small",
        std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Raw, Replies, testing::ValuesIn(kReplyCases), CaseName());

TEST(HttpCli, ALocationIsFollowedAtOnceAndAPostGoesOnAsAGet)
{
    FakeServer server;
    // The body of a redirection is never read.
    server.enqueue("HTTP/1.0 302 Found\r\n" + header("Location", server.url("/absolute?x=1")) + "\r\nmoved");
    // A relative Location: "next" seen from /absolute?x=1 leads to /next.
    server.enqueue("HTTP/1.0 301 Moved\r\nLocation: next\r\nContent-Length: 5\r\n\r\nmoved");
    server.enqueue(FakeServer::reply(200, "OK", "arrived"));
    HttpCli cli;
    std::string received;
    cli.Post(server.url("/form"), "a=1", &received);
    EXPECT_EQ(received, "arrived");
    // The URL stays the address the caller asked for.
    EXPECT_EQ(cli.URL(), server.url("/form"));

    // An error status on the way ends the request with its reason.
    server.enqueue("HTTP/1.0 302 Found\r\nLocation: /gone\r\n\r\n");
    // Answers the request for /gone, after the redirection queued just before it has been
    // followed.
    server.enqueue(FakeServer::reply(404, "Not Found", "missing"));
    received.clear();
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/start"), &received); }), "Not Found");
    EXPECT_EQ(received, "");

    const std::vector<std::string> requests = server.requests();
    // Three for the post, which passes /form, /absolute and /next, and two for the get, which
    // passes /start and /gone.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_THAT(requests[0], StartsWith("POST /form HTTP/1.0\r\n"));
    // The post body and its headers are gone after the first redirection, as the complete request
    // equals a plain get.
    EXPECT_EQ(requests[1], getRequest(server.host(), "/absolute?x=1"));
    EXPECT_THAT(requests[2], StartsWith("GET /next HTTP/1.0\r\n"));
    EXPECT_THAT(requests[4], StartsWith("GET /gone HTTP/1.0\r\n"));
}

TEST(HttpCli, AReplyThatTricklesInByteByByteReadsAsAWholeOne)
{
    FakeServer server;
    // With pieces of one byte each line break and blank line is likely to be split between reads,
    // so the end of the header has to be found across them. Both line-end styles, a header without
    // fields and a reply with no status line are covered.
    for (const char* raw : {"HTTP/1.0 200 OK\r\nX: 1\r\n\r\nrest", "HTTP/1.0 200 OK\nX: 1\n\nrest",
             "HTTP/1.0 200 OK\r\n\r\nrest", "garbage\r\n\r\nrest"})
        server.enqueue(FakeServer::Reply{.raw = raw, .pieceSize = 1});
    HttpCli cli;
    // The bodies in the order of the replies above; the garbage one yields nothing.
    for (const char* body : {"rest", "rest", "rest", ""}) {
        std::string received;
        cli.Get(server.url("/"), &received);
        EXPECT_EQ(received, body);
    }
}

TEST(HttpCli, RedirectionsAreFollowedUpToTheBound)
{
    FakeServer server;
    const std::string loop = "HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n";
    // Ten redirections are still allowed: the first request and ten followed ones make 11
    // requests, the last of which gets the body.
    for (int i = 0; i < 10; ++i)
        server.enqueue(loop);
    server.enqueue(FakeServer::reply(200, "OK", "tenth"));
    // One redirection more than allowed: the eleventh reply redirects again, and that raises the
    // error instead of a twelfth request.
    for (int i = 0; i < 11; ++i)
        server.enqueue(loop);

    HttpCli cli;
    std::string received;
    cli.Get(server.url("/"), &received);
    EXPECT_EQ(received, "tenth");

    received.clear();
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/"), &received); }), "too many redirections (more than 10)");
    EXPECT_EQ(received, "");
    // 11 requests from each of the two calls.
    EXPECT_EQ(server.requests().size(), 22u);
}

TEST(HttpCli, ABusyComponentRefusesAtOnceAndTheRequestInFlightEndsAsItsOwn)
{
    FakeServer server;
    ReplyGate gate;
    // Keeps the first request in flight until the gate opens, which is what makes the component
    // busy for the second.
    server.enqueue(gate.hold(FakeServer::reply(200, "OK", "first")));
    server.enqueue(FakeServer::reply(200, "OK", "other component"));

    WaiterThatRunsMeanwhile waiter;
    // This component waits through the special waiter, while the other one uses its default, so
    // the code run meanwhile belongs to the first request alone.
    HttpCli cli(waiter);
    HttpCli other;
    std::string first;
    std::string refused = "untouched";
    std::string fromOther;
    std::optional<std::string> refusal;
    // Runs on the test's own thread, inside the wait of the request for /first. A failed ASSERT
    // leaves just this lambda, and the opener then still lets the first request finish.
    waiter.meanwhile = [&] {
        const ReplyGate::Opener opener{gate};
        // The first request is with the server, its reply held back.
        ASSERT_TRUE(server.waitForRequests(1));
        ASSERT_TRUE(cli.busy());
        refusal = failureOf([&] { cli.Post(server.url("/second"), "x=1", &refused); });
        // The second component is free while the first waits.
        other.Get(server.url("/other"), &fromOther);
    };
    cli.Get(server.url("/first"), &first);

    EXPECT_EQ(refusal, "HTTP component is busy");
    // A refused request must leave the caller's string alone.
    EXPECT_EQ(refused, "untouched");
    EXPECT_EQ(fromOther, "other component");
    EXPECT_EQ(first, "first");
    // The refused post must not replace the address of the request in flight either.
    EXPECT_EQ(cli.URL(), server.url("/first"));
    const std::vector<std::string> requests = server.requests();
    // The refusal happens before anything is sent, so /second does not show up at the server.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(requests[0], StartsWith("GET /first "));
    EXPECT_THAT(requests[1], StartsWith("GET /other "));
}

TEST(HttpCli, FailuresRaiseTheirMessagesAndLeaveTheComponentReady)
{
    FakeServer server;
    // One component serves all the failures below, so each step also shows that the previous one
    // left it usable.
    HttpCli cli;
    std::string received;

    // Fully qualified, so no search domain is tried after it.
    EXPECT_EQ(
        failureOf([&] { cli.Get("http://nosuch-host.invalid./", &received); }), "can't resolve hostname to IP address");

    const DeadPort refusing(DeadPort::Kind::Refusing);
    EXPECT_EQ(
        failureOf([&] { cli.Get("http://" + refusing.host() + "/", &received); }), "Connection refused (Error #111)");

    const DeadPort unanswered(DeadPort::Kind::Unanswered);
    // Shortened so that the unanswered connection fails quickly; the limits are put back
    // afterwards, so they do not affect the next step.
    cli.limits.connectTimeout = std::chrono::milliseconds(200);
    EXPECT_EQ(failureOf([&] { cli.Get("http://" + unanswered.host() + "/", &received); }),
        "Connection timed out (Error #110)");
    cli.limits = HttpLimits();

    // With no bytes to send and the connection held open, the server stays silent after taking the
    // request.
    server.enqueue(FakeServer::Reply{.holdOpen = true});
    cli.limits.idleTimeout = std::chrono::milliseconds(200);
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/silent"), &received); }),
        "request timed out: nothing received for 200 ms");
    cli.limits = HttpLimits();

    // Over the bound nothing of the body is kept.
    cli.limits.maxBodySize = 1000;
    // One byte over the bound of 1000.
    server.enqueue(FakeServer::reply(200, "OK", std::string(1001, 'x')));
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/large"), &received); }), "reply too large: more than 1000 bytes");
    EXPECT_EQ(received, "");

    // Addresses that are rejected with the full address in the message. The ports 0 and 65536 lie
    // just outside the accepted range on either side.
    for (const auto& [address, error] : {
             std::pair{"ftp://example.test/", "unsupported address (only http:// is supported): ftp://example.test/"},
             std::pair{"http://example.test:0/",
                 "invalid address: the port must be a number from 1 to 65535: http://example.test:0/"},
             std::pair{"http://example.test:65536/",
                 "invalid address: the port must be a number from 1 to 65535: http://example.test:65536/"},
             std::pair{"http://a@example.test/",
                 "invalid address: a user name or password before \"@\" is not supported: http://a@example.test/"},
             std::pair{"http:///path", "invalid address: the host name is missing or malformed: http:///path"},
         })
        EXPECT_EQ(failureOf([&] { cli.Get(address, &received); }), error) << address;

    // The bound of 1000 is still set, so this also shows that a body of exactly that size is
    // accepted.
    server.enqueue(FakeServer::reply(200, "OK", std::string(1000, 'y')));
    cli.Get(server.url("/after"), &received);
    EXPECT_EQ(received, std::string(1000, 'y'));
}

TEST(HttpCli, ATimeoutKeepsWhatArrivedBeforeIt)
{
    FakeServer server;
    // Sends a complete header and part of a body, then falls silent, so the idle time-out strikes
    // in the middle of the body.
    server.enqueue(FakeServer::Reply{.raw = "HTTP/1.0 200 OK\r\n\r\npart of it", .holdOpen = true});
    HttpCli cli;
    cli.limits.idleTimeout = std::chrono::milliseconds(100);
    std::string received;
    EXPECT_EQ(
        failureOf([&] { cli.Get(server.url("/"), &received); }), "request timed out: nothing received for 100 ms");
    // Unlike a body over the size bound, one cut off by the time-out stays with the caller.
    EXPECT_EQ(received, "part of it");
}

TEST(HttpCli, ANullReceiveStreamDiscardsTheBody)
{
    FakeServer server;
    server.enqueue(FakeServer::reply(200, "OK", "discarded"));
    HttpCli cli;
    // The body has nowhere to go, but the request is still sent and has to end without an error.
    cli.Get(server.url("/report"), nullptr);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpCli, LargeBodiesArriveWholeWithOrWithoutADeclaredLength)
{
    // 3 MiB and 17 bytes: large enough to need many reads, and not a multiple of a round buffer
    // size.
    const std::string body = patterned(3 * 1024 * 1024 + 17);
    FakeServer server;
    server.enqueue(FakeServer::ok(body));
    server.enqueue("HTTP/1.0 200 OK\r\n\r\n" + body);
    // Declared short, the body still runs to the close.
    server.enqueue("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + body);
    HttpCli cli;
    for (const char* form : {"declared", "undeclared", "declared short"}) {
        std::string received;
        cli.Get(server.url("/large"), &received);
        // Compared as a truth value, so that a failure prints the two sizes and not megabytes of
        // text.
        EXPECT_TRUE(received == body) << form << ": " << received.size() << " bytes of " << body.size();
    }

    // At the bound the body is kept, one byte past it nothing is.
    cli.limits.maxBodySize = body.size();
    // Neither of these two replies declares a length, so the bound has to be applied to the bytes
    // as they arrive.
    server.enqueue("HTTP/1.0 200 OK\r\n\r\n" + body);
    server.enqueue("HTTP/1.0 200 OK\r\n\r\n" + body + "!");
    std::string received;
    cli.Get(server.url("/bound"), &received);
    EXPECT_EQ(received.size(), body.size());
    received.clear();
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/past"), &received); }),
        "reply too large: more than " + std::to_string(body.size()) + " bytes");
    EXPECT_EQ(received, "");
}

namespace {

// A peer at one address of a host.
enum class Peer { Live, Refusing, Unanswered, UnansweredIpv6 };

struct RaceCase {
    const char* name;
    // In the order in which the resolver will give their addresses.
    std::vector<Peer> peers;
    // Nothing when the live peer is reached.
    std::optional<std::string> error;

    friend void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }
};

class ConnectionRace : public testing::TestWithParam<RaceCase> {};

} // namespace

TEST_P(ConnectionRace, ReachesTheHostThroughAnyOfItsAddresses)
{
    const RaceCase& c = GetParam();
    FakeServer server;
    server.enqueue(FakeServer::ok("reached"));
    // Held by pointer because a DeadPort can be neither copied nor moved. They must live until the
    // request is over, or their ports would be released and no longer behave as the case needs.
    std::vector<std::unique_ptr<DeadPort>> deadPorts;
    std::vector<SocketAddress> addresses;
    for (const Peer peer : c.peers) {
        if (peer == Peer::Live) {
            addresses.push_back(addressOf("127.0.0.1", server.port()));
            continue;
        }
        // The constructor throws on a machine without an IPv6 loopback, and the case is then
        // skipped rather than failed.
        try {
            deadPorts.push_back(std::make_unique<DeadPort>(
                peer == Peer::Refusing ? DeadPort::Kind::Refusing : DeadPort::Kind::Unanswered,
                peer == Peer::UnansweredIpv6 ? DeadPort::Family::Ipv6 : DeadPort::Family::Ipv4));
        } catch (const std::runtime_error& e) {
            GTEST_SKIP() << e.what();
        }
        addresses.push_back(addressOf(deadPorts.back()->ip(), deadPorts.back()->port()));
    }

    HttpCli cli;
    // The name in the URL does not exist; the addresses, each with its own port, come from here.
    cli.resolver = resolvingTo(addresses);
    // Where the live peer is there, a budget that trying one address after the
    // other would spend on a dead one; short where nothing can be reached.
    cli.limits.connectTimeout = c.error ? 1s : 20s;
    std::string received;
    EXPECT_EQ(failureOf([&] { cli.Get("http://several.test/", &received); }), c.error);
    EXPECT_EQ(received, c.error ? "" : "reached");
    // A dead address must not lead to a second request: the live server sees exactly one, or none
    // when it is not among the peers.
    EXPECT_EQ(server.requests().size(), c.error ? 0u : 1u);
}

// When all addresses fail, a refusal is reported in preference to a time-out, whichever of the two
// comes first in the list. With time-outs alone, the time-out is reported.
const RaceCase kRaceCases[] = {
    {"Ipv4BehindADeadIpv4", {Peer::Unanswered, Peer::Live}, std::nullopt},
    {"Ipv4BehindADeadIpv6", {Peer::UnansweredIpv6, Peer::Live}, std::nullopt},
    {"BehindTwoDeadOnes", {Peer::Unanswered, Peer::UnansweredIpv6, Peer::Unanswered, Peer::Live}, std::nullopt},
    {"BehindARefusal", {Peer::Refusing, Peer::Live}, std::nullopt},
    {"AllUnanswered", {Peer::Unanswered, Peer::UnansweredIpv6}, "Connection timed out (Error #110)"},
    {"ARefusalTellsMoreThanATimeOut", {Peer::Unanswered, Peer::Refusing}, "Connection refused (Error #111)"},
    {"ARefusalFirstStillTellsMore", {Peer::Refusing, Peer::Unanswered}, "Connection refused (Error #111)"},
};

INSTANTIATE_TEST_SUITE_P(Addresses, ConnectionRace, testing::ValuesIn(kRaceCases), CaseName());

TEST(HttpCli, TheLookupIsBoundedApartFromTheConnection)
{
    FakeServer server;
    server.enqueue(FakeServer::ok("after a slow lookup"));
    HttpCli cli;
    // Returning nothing is how a resolver reports that the name is unknown.
    cli.resolver
        = [](const std::string&, std::uint16_t) -> std::optional<std::vector<SocketAddress>> { return std::nullopt; };
    std::string received;
    EXPECT_EQ(failureOf([&] { cli.Get("http://unknown.test/", &received); }), "can't resolve hostname to IP address");

    // A lookup that takes longer than the connect time-out leaves it whole.
    const SocketAddress live = addressOf("127.0.0.1", server.port());
    // The lookup takes 300 ms and the connect limit is 100 ms, so the request can succeed only if
    // the connect time starts after the lookup.
    cli.resolver = [live](const std::string&, std::uint16_t) {
        std::this_thread::sleep_for(300ms);
        return std::optional(std::vector{live});
    };
    cli.limits.connectTimeout = 100ms;
    cli.Get("http://slow-lookup.test/", &received);
    EXPECT_EQ(received, "after a slow lookup");
}

TEST(HttpCli, APeerThatAnswersBeforeTakingTheBodyIsHeard)
{
    // More than the socket buffers on both sides hold, so sending is still under
    // way when the peer has answered and reset the connection.
    const std::string form(32 * 1024 * 1024, 'f');
    FakeServer server;
    // The server answers after the header and closes with the body unread, so the client's sending
    // fails although a readable reply is there. The reply has to win over the send error.
    server.enqueue(
        FakeServer::Reply{.raw = "HTTP/1.0 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n", .beforeBody = true});
    // Closes without sending a byte. Whether the client then sees the reset or a broken pipe
    // depends on timing, so the check below accepts both texts.
    server.enqueue(FakeServer::Reply{.raw = "", .beforeBody = true});
    HttpCli cli;
    std::string received = "untouched";
    EXPECT_EQ(failureOf([&] { cli.Post(server.url("/form"), form, &received); }), "Payload Too Large");
    // The string held "untouched" before, so this shows that the request itself emptied it.
    EXPECT_EQ(received, "");

    // Nothing readable came before the close: the send's own error.
    EXPECT_THAT(failureOf([&] { cli.Post(server.url("/form"), form, &received); }).value_or("returned"),
        AnyOf("Connection reset by peer (Error #104)", "Broken pipe (Error #32)"));
}

TEST(HttpCli, TheWholeRequestIsBounded)
{
    // A peer that drips a byte at a time never falls silent for the idle time-out.
    FakeServer server;
    // 100,000 pieces with a pause of at least 1 ms after each would take over 100 seconds, far
    // beyond the limit of 500 ms. Once the client has gone the server's send fails and it stops
    // early, so the test need not wait for the rest.
    server.enqueue(FakeServer::Reply{.raw = "HTTP/1.0 200 OK\r\n\r\n" + std::string(100'000, 'd'), .pieceSize = 1});
    HttpCli cli;
    cli.limits.requestTimeout = 500ms;
    std::string received;
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/drip"), &received); }),
        "request timed out: no complete reply within 500 ms");
    // As after the idle time-out, what arrived is kept.
    EXPECT_THAT(received, StartsWith("d"));

    // The bound holds while connecting too.
    const DeadPort unanswered(DeadPort::Kind::Unanswered);
    // The connect limit keeps its default here, and the message checked is that of the whole
    // request, so it is the request limit that has to end the attempt.
    cli.resolver = resolvingTo({addressOf(unanswered.ip(), unanswered.port())});
    EXPECT_EQ(failureOf([&] { cli.Get("http://unanswered.test/", &received); }),
        "request timed out: no complete reply within 500 ms");
}
