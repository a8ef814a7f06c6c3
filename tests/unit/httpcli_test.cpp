/*
 * Runs HttpCli against a fake server and checks what it sends, what it stores and which errors it
 * raises. A test queues its replies before the request; the server gives them out in that order
 * and records each request it receives. failureOf turns a raised error into a value that can be
 * compared, and a waiter with a hook lets a test act while a request is still in flight. Several
 * tests reuse one component, so they also show that it is ready again after an error.
 */
#include "casename.h"
#include "errors.h"
#include "fakeserver.h"
#include "httpcli.h"
#include "requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The message of the error a request raised, or nothing when it returned.
template <class Request>
std::optional<std::string> failureOf(Request&& request)
{
    // Only EHttpException becomes a value; an exception of another type passes through and fails
    // the test.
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
    // Set before the request; it runs once, at the start of the next wait.
    std::function<void()> meanwhile;

    void waitUntil(const std::function<bool()>& ended) override
    {
        // The hook is emptied before it is called, so a further wait that starts within it does
        // not run it again.
        if (auto run = std::exchange(meanwhile, {}))
            run();
        blockingWaiter().waitUntil(ended);
    }
    // Forwarded to the waiter that waitUntil blocks in, as that is the one to wake.
    void notify() override { blockingWaiter().notify(); }
};

std::string header(std::string_view name, std::string_view value)
{
    return std::string(name) + ": " + std::string(value) + "\r\n";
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
    // ASSERT stops the test here when nothing arrived; indexing an empty list below would be
    // undefined.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], getRequest(server.host(), "/app/rankscout/i.php?a=getwords&param1=5"));
}

TEST(HttpCli, PostSendsTheStreamWithItsTypeAndLength)
{
    FakeServer server;
    server.enqueue(FakeServer::reply(200, "OK", "42"));
    HttpCli cli;
    std::string received;
    // The body is already percent-encoded and must go out unchanged, with the empty param2 kept.
    cli.Post(server.url("/app/rankscout/i.php?a=login"), "param1=%E4%B8%AD&param2=", &received);

    EXPECT_EQ(received, "42");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(
        server.requests()[0], postRequest(server.host(), "/app/rankscout/i.php?a=login", "param1=%E4%B8%AD&param2="));
}

namespace {

struct ReplyCase {
    const char* name;
    // The complete reply as the server sends it, status line and header included.
    std::string raw;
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
    // The error and the received text are both checked in each row, and the component must be free
    // again whether the request returned or threw.
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/"), &received); }), c.error);
    EXPECT_EQ(received, c.body);
    EXPECT_FALSE(cli.busy());
}

// A broken reply is not an error by itself: ClosedMidBody returns the 9 bytes that came of the 100
// announced, and garbage, a cut-off header or one beyond its bound return an empty body. Errors
// come from the statuses 404, 500 and 503, whose bodies are not handed over, and from a
// redirection to an address the client does not support. A missing reason is replaced by the
// status number. The 302 that declares a length of 0 returns with an empty body instead of an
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
};

INSTANTIATE_TEST_SUITE_P(Raw, Replies, testing::ValuesIn(kReplyCases), CaseName());

TEST(HttpCli, ALocationIsFollowedAtOnceAndAPostGoesOnAsAGet)
{
    FakeServer server;
    // The body of a redirection is never read.
    server.enqueue("HTTP/1.0 302 Found\r\n" + header("Location", server.url("/absolute?x=1")) + "\r\nmoved");
    // A relative location replaces the last path segment and drops the query: from /absolute?x=1,
    // next leads to /next.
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
    server.enqueue(FakeServer::reply(404, "Not Found", "missing"));
    // Emptied so that the check below sees only what the failing request stored, not "arrived"
    // from the first chain.
    received.clear();
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/start"), &received); }), "Not Found");
    EXPECT_EQ(received, "");

    const std::vector<std::string> requests = server.requests();
    // Three requests belong to the first chain, /form, /absolute and /next, and two to the second,
    // /start and /gone.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_THAT(requests[0], StartsWith("POST /form HTTP/1.0\r\n"));
    EXPECT_EQ(requests[1], getRequest(server.host(), "/absolute?x=1"));
    EXPECT_THAT(requests[2], StartsWith("GET /next HTTP/1.0\r\n"));
    EXPECT_THAT(requests[4], StartsWith("GET /gone HTTP/1.0\r\n"));
}

TEST(HttpCli, AReplyThatTricklesInByteByByteReadsAsAWholeOne)
{
    // With one byte in each piece, the CR LF pairs and the blank line are split between arrivals,
    // so the end of the header has to be recognised across reads, in both line-ending styles.
    FakeServer server;
    for (const char* raw : {"HTTP/1.0 200 OK\r\nX: 1\r\n\r\nrest", "HTTP/1.0 200 OK\nX: 1\n\nrest",
             "HTTP/1.0 200 OK\r\n\r\nrest", "garbage\r\n\r\nrest"})
        server.enqueue(FakeServer::Reply{.raw = raw, .pieceSize = 1});
    HttpCli cli;
    // Runs in step with the replies above; the fourth has no status line, so its body is not
    // handed over.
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
    // Ten redirections are still followed, and the reply after the tenth is the result.
    for (int i = 0; i < 10; ++i)
        server.enqueue(loop);
    server.enqueue(FakeServer::reply(200, "OK", "tenth"));
    // The eleventh redirection in a row is one too many and raises the error.
    for (int i = 0; i < 11; ++i)
        server.enqueue(loop);

    HttpCli cli;
    std::string received;
    cli.Get(server.url("/"), &received);
    EXPECT_EQ(received, "tenth");

    received.clear();
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/"), &received); }), "too many redirections (more than 10)");
    EXPECT_EQ(received, "");
    // Each of the two calls sent 11 requests: the first address and ten followed locations.
    EXPECT_EQ(server.requests().size(), 22u);
}

TEST(HttpCli, ABusyComponentRefusesAtOnceAndTheRequestInFlightEndsAsItsOwn)
{
    FakeServer server;
    ReplyGate gate;
    // The held reply is queued first because /first reaches the server first; /other takes the
    // second one.
    server.enqueue(gate.hold(FakeServer::reply(200, "OK", "first")));
    server.enqueue(FakeServer::reply(200, "OK", "other component"));

    WaiterThatRunsMeanwhile waiter;
    HttpCli cli(waiter);
    HttpCli other;
    std::string first;
    // Starts with a text of its own, so that a refusal that wrote to or cleared the caller's
    // string would show.
    std::string refused = "untouched";
    std::string fromOther;
    std::optional<std::string> refusal;
    waiter.meanwhile = [&] {
        // Opens the gate when the hook is left, also by the early return of a failed ASSERT.
        // Without it the first reply would stay held back while cli waits for it.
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
    EXPECT_EQ(refused, "untouched");
    EXPECT_EQ(fromOther, "other component");
    EXPECT_EQ(first, "first");
    // The refused Post must not replace the address of the request in flight.
    EXPECT_EQ(cli.URL(), server.url("/first"));
    const std::vector<std::string> requests = server.requests();
    // Two and not three: the refused Post never reached the server.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(requests[0], StartsWith("GET /first "));
    EXPECT_THAT(requests[1], StartsWith("GET /other "));
}

TEST(HttpCli, FailuresRaiseTheirMessagesAndLeaveTheComponentReady)
{
    // One component goes through all the failures in turn, so each step also shows that the one
    // before left it usable. The limits changed for a step are put back before the next, except
    // maxBodySize, which stays for the last request.
    FakeServer server;
    HttpCli cli;
    std::string received;

    // Fully qualified, so no search domain is tried after it.
    EXPECT_EQ(
        failureOf([&] { cli.Get("http://nosuch-host.invalid./", &received); }), "can't resolve hostname to IP address");

    const DeadPort refusing(DeadPort::Kind::Refusing);
    // 111 here and 110 below are Linux error numbers, so the expected messages hold on that
    // platform.
    EXPECT_EQ(
        failureOf([&] { cli.Get("http://" + refusing.host() + "/", &received); }), "Connection refused (Error #111)");

    const DeadPort unanswered(DeadPort::Kind::Unanswered);
    // Nothing answers the connection attempt, so this limit is what ends it.
    cli.limits.connectTimeout = std::chrono::milliseconds(200);
    EXPECT_EQ(failureOf([&] { cli.Get("http://" + unanswered.host() + "/", &received); }),
        "Connection timed out (Error #110)");
    cli.limits = HttpLimits();

    // The server sends nothing and does not close, which leaves the idle limit to end the request.
    server.enqueue(FakeServer::Reply{.holdOpen = true});
    cli.limits.idleTimeout = std::chrono::milliseconds(200);
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/silent"), &received); }),
        "request timed out: nothing received for 200 ms");
    cli.limits = HttpLimits();

    // Over the bound nothing of the body is kept.
    cli.limits.maxBodySize = 1000;
    // One byte over the bound of 1000 is enough to be refused.
    server.enqueue(FakeServer::reply(200, "OK", std::string(1001, 'x')));
    EXPECT_EQ(failureOf([&] { cli.Get(server.url("/large"), &received); }), "reply too large: more than 1000 bytes");
    EXPECT_EQ(received, "");

    EXPECT_EQ(failureOf([&] { cli.Get("ftp://example.test/", &received); }),
        "unsupported address (only http:// is supported): ftp://example.test/");

    // The bound is still 1000, so a body of exactly that size shows that the bound itself is
    // allowed.
    server.enqueue(FakeServer::reply(200, "OK", std::string(1000, 'y')));
    cli.Get(server.url("/after"), &received);
    EXPECT_EQ(received, std::string(1000, 'y'));
}

TEST(HttpCli, ATimeoutKeepsWhatArrivedBeforeIt)
{
    FakeServer server;
    // Without a Content-Length the body ends when the server closes, which it does not do here.
    // The idle limit then raises its error, but the part already received stays with the caller,
    // unlike a body over the size bound.
    server.enqueue(FakeServer::Reply{.raw = "HTTP/1.0 200 OK\r\n\r\npart of it", .holdOpen = true});
    HttpCli cli;
    cli.limits.idleTimeout = std::chrono::milliseconds(100);
    std::string received;
    EXPECT_EQ(
        failureOf([&] { cli.Get(server.url("/"), &received); }), "request timed out: nothing received for 100 ms");
    EXPECT_EQ(received, "part of it");
}

TEST(HttpCli, ANullReceiveStreamDiscardsTheBody)
{
    FakeServer server;
    server.enqueue(FakeServer::reply(200, "OK", "discarded"));
    HttpCli cli;
    // A null pointer is a valid argument for a caller that needs no body; the reply is still read
    // without an error.
    cli.Get(server.url("/report"), nullptr);
    EXPECT_EQ(server.requests().size(), 1u);
}
