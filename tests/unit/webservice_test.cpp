/*
 * Checks the service calls from percent encoding up to the bytes a FakeServer receives. callAction
 * takes a client, a host, an action, its values and a reply step; the Actions rows compare the
 * request it sends, and the ReplySteps rows compare what the reply step saw and which error came
 * out. Text values are held in code page 936, and the action decides for each parameter whether it
 * goes out as UTF-8 or as those bytes. The other tests cover mismatched templates, the component
 * of each action and the page addresses.
 */
#include "casename.h"
#include "codepage.h"
#include "errors.h"
#include "fakeserver.h"
#include "httpcli.h"
#include "requests.h"
#include "webservice.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Code page 936 text, as the program holds it, from the UTF-8 of this source.
std::string cp(std::string_view utf8)
{
    return cp936::fromUtf8(utf8);
}

struct EncodeCase {
    const char* name;
    std::string bytes;
    std::string encoded;

    friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }
};

class PercentEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncode, KeepsOnlyTheUnreservedCharacters)
{
    EXPECT_EQ(percentEncode(GetParam().bytes), GetParam().encoded);
}

// The encoding works byte by byte, so two-byte characters need no special care: 0xCD 0xF8 becomes
// %CD%F8. A space becomes %20 and not the + of form encoding, while a literal + becomes %2B. The
// control row gives its length, 3, to keep the NUL in the string.
const EncodeCase kEncodeCases[] = {
    {"Unreserved", "AZaz09-._~", "AZaz09-._~"},
    {"FormSeparators", "a&b=c d+e", "a%26b%3Dc%20d%2Be"},
    {"PercentAndSlash", "50%/x?#", "50%25%2Fx%3F%23"},
    {"HighBytesInCapitalHex", "\xCD\xF8\xFF", "%CD%F8%FF"},
    {"ControlsAndNul", std::string("\r\n\0", 3), "%0D%0A%00"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Bytes, PercentEncode, testing::ValuesIn(kEncodeCases), CaseName());

TEST(FillTemplate, AMismatchedValueIsTheCallersFault)
{
    const ValueForm decimalForm[] = {ValueForm::decimal};
    const ValueForm textForm[] = {ValueForm::utf8};
    const Value number[] = {std::int32_t(5)};
    const Value text[] = {std::string("x")};
    // "%%" comes out unchanged and takes no value.
    EXPECT_EQ(fillTemplate("?id=%d&x=%%", decimalForm, number), "?id=5&x=%%");
    // Each of these five calls breaks the agreement of placeholder, form and value in one way:
    // text for %d, a number in a text form, a decimal form under %s, two placeholders for one
    // value, and a value with no placeholder.
    EXPECT_THROW(fillTemplate("?id=%d", decimalForm, text), std::logic_error);
    EXPECT_THROW(fillTemplate("?id=%s", textForm, number), std::logic_error);
    EXPECT_THROW(fillTemplate("?id=%s", decimalForm, number), std::logic_error);
    EXPECT_THROW(fillTemplate("?a=%d&b=%d", decimalForm, number), std::logic_error);
    EXPECT_THROW(fillTemplate("?none", decimalForm, number), std::logic_error);
}

struct ActionCase {
    const char* name;
    Action action;
    std::vector<Value> values;
    // The request line's target and, for a POST, the body.
    std::string target;
    // With nullopt the test expects a GET; an empty string would still mean a POST, with
    // Content-Length: 0.
    std::optional<std::string> body;

    friend void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }
};

class Actions : public testing::TestWithParam<ActionCase> {};

TEST_P(Actions, GoOnTheWireByteForByte)
{
    const ActionCase& c = GetParam();
    FakeServer server;
    HttpCli cli;
    callAction(cli, server.host(), c.action, c.values, [](const std::string&) {});
    // An assertion that stops the test, because the next check reads element 0.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
        c.body ? postRequest(server.host(), c.target, *c.body) : getRequest(server.host(), c.target));
}

// Values stand in the order of the parameters. The row with 网址 as both website and keyword shows
// the two encodings side by side: the website leaves as %CD%F8%D6%B7, its code page bytes, and the
// keyword as %E7%BD%91%E5%9D%80, its UTF-8.
const ActionCase kActionCases[] = {
    {"GetwordsForUser5", Action::getwords, {5}, "/app/rankscout/i.php?a=getwords&param1=5", std::nullopt},
    {"GetwordsNegativeUser", Action::getwords, {-5}, "/app/rankscout/i.php?a=getwords&param1=-5", std::nullopt},
    {"Getlinks", Action::getlinks, {}, "/app/rankscout/i.php?a=getlinks", std::nullopt},
    {"AddrankhisTrack11Count0Google", Action::addrankhis, {11, 0, std::string("google")},
        "/app/rankscout/i.php?a=addrankhis&param1=11&param2=0&param3=google", std::nullopt},
    {"AddrankhisLowestNumber", Action::addrankhis, {INT32_MIN, 199, std::string("baidu")},
        "/app/rankscout/i.php?a=addrankhis&param1=-2147483648&param2=199&param3=baidu", std::nullopt},
    {"LoginInChinese", Action::login, {cp("中文"), cp("密码 1")}, "/app/rankscout/i.php?a=login",
        "param1=%E4%B8%AD%E6%96%87&param2=%E5%AF%86%E7%A0%81%201"},
    {"LoginUntrimmed", Action::login, {std::string(" a "), std::string("")}, "/app/rankscout/i.php?a=login",
        "param1=%20a%20&param2="},
    {"Adduser", Action::adduser, {std::string("bob"), std::string("p&w"), std::string("bob@mail.test")},
        "/app/rankscout/i.php?a=adduser", "param1=bob&param2=p%26w&param3=bob%40mail.test"},
    {"AddTackWebsiteInCodePageKeywordInUtf8", Action::addTack, {5, cp("网址"), cp("网址")},
        "/app/rankscout/i.php?a=addTack", "uid=5&website=%CD%F8%D6%B7&keyword=%E7%BD%91%E5%9D%80"},
    {"AddTackKeywordWithSeparators", Action::addTack, {5, std::string("example.com"), std::string("a&b=c d+e")},
        "/app/rankscout/i.php?a=addTack", "uid=5&website=example.com&keyword=a%26b%3Dc%20d%2Be"},
    {"AddTackEmptyValues", Action::addTack, {5, std::string(), std::string()}, "/app/rankscout/i.php?a=addTack",
        "uid=5&website=&keyword="},
    {"DelTrack", Action::delTrack, {-7, cp("网址"), std::string("seo")}, "/app/rankscout/i.php?a=delTrack",
        "uid=-7&website=%CD%F8%D6%B7&keyword=seo"},
};

INSTANTIATE_TEST_SUITE_P(Requests, Actions, testing::ValuesIn(kActionCases), CaseName());

TEST(Actions, TheTableNamesTheComponentOfEachAction)
{
    for (const Action action :
        {Action::login, Action::adduser, Action::addTack, Action::delTrack, Action::getlinks, Action::addrankhis})
        EXPECT_EQ(serviceAction(action).component, Component::httpcli1);
    // The one action here that does not share httpcli1 with the other six.
    EXPECT_EQ(serviceAction(Action::getwords).component, Component::httpCliRefresh);
}

struct ReplyStepCase {
    const char* name;
    Action action;
    std::vector<Value> values;
    // The server's answer, or a port nobody listens on when empty.
    std::string raw;
    // What the reply step saw, or nothing when it did not run.
    std::optional<std::string> seen;
    // The message of the EHttpException that left callAction, or nothing when it returned
    // normally.
    std::optional<std::string> error;

    friend void PrintTo(const ReplyStepCase& c, std::ostream* os) { *os << c.name; }
};

class ReplySteps : public testing::TestWithParam<ReplyStepCase> {};

TEST_P(ReplySteps, RunAsTheActionSays)
{
    const ReplyStepCase& c = GetParam();
    FakeServer server;
    const DeadPort refusing(DeadPort::Kind::Refusing);
    const std::string host = c.raw.empty() ? refusing.host() : server.host();
    // When raw is empty the call goes to the refusing port, so this answer is never fetched.
    server.enqueue(c.raw);
    HttpCli cli;
    // Stays nullopt unless the reply step runs, which tells a step that did not run from one that
    // ran with an empty reply.
    std::optional<std::string> seen;
    std::optional<std::string> error;
    try {
        callAction(cli, host, c.action, c.values, [&](const std::string& reply) { seen = reply; });
    } catch (const EHttpException& e) {
        error = e.message();
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(error, c.error);
    // The client has to be idle after success and failure alike, or its next request would be
    // turned away.
    EXPECT_FALSE(cli.busy());
}

// The rows below copy this while they are being initialized, so it has to be defined before them.
const std::vector<Value> kTrack = {5, std::string("example.com"), std::string("seo")};

// Three behaviours on failure appear here. For login, addTack and getwords the reply step still
// runs, but with empty text, and the error leaves callAction as well: a 404 with the body "fail"
// gives "" and "Not Found". For delTrack the step runs after success only. For addrankhis it does
// not run even after success, yet a failure still raises.
const ReplyStepCase kReplyStepCases[] = {
    {"FailArrivesUnchanged", Action::addTack, kTrack, FakeServer::reply(200, "OK", "fail"), "fail", std::nullopt},
    {"FailWithLineBreakArrivesUnchanged", Action::addTack, kTrack, FakeServer::reply(200, "OK", "fail\r\n"), "fail\r\n",
        std::nullopt},
    {"FailAfterABlankArrivesUnchanged", Action::delTrack, kTrack, FakeServer::reply(200, "OK", " fail"), " fail",
        std::nullopt},
    {"NoneInCapitalsArrivesUnchanged", Action::login, {std::string("a"), std::string("b")},
        FakeServer::reply(200, "OK", "None"), "None", std::nullopt},
    {"AddAfterAnErrorStatus", Action::addTack, kTrack, FakeServer::reply(404, "Not Found", "fail"), "", "Not Found"},
    {"LoginAfterAFailedConnection", Action::login, {std::string("a"), std::string("b")}, "", "",
        "Connection refused (Error #111)"},
    {"GetwordsAfterAnErrorStatus", Action::getwords, {5}, FakeServer::reply(500, "Server Error", "1|2|a|b"), "",
        "Server Error"},
    {"DelTrackAfterSuccess", Action::delTrack, kTrack, FakeServer::reply(200, "OK", "ok"), "ok", std::nullopt},
    {"DelTrackNotAfterAFailure", Action::delTrack, kTrack, FakeServer::reply(403, "Forbidden", "fail"), std::nullopt,
        "Forbidden"},
    {"AddrankhisNeverRead", Action::addrankhis, {11, 3, std::string("google")},
        FakeServer::reply(200, "OK", "anything"), std::nullopt, std::nullopt},
    {"AddrankhisFailureStillRaises", Action::addrankhis, {11, 3, std::string("google")},
        FakeServer::reply(502, "Bad Gateway", ""), std::nullopt, "Bad Gateway"},
};

INSTANTIATE_TEST_SUITE_P(Replies, ReplySteps, testing::ValuesIn(kReplyStepCases), CaseName());

TEST(ReplySteps, AnErrorOfTheReplyStepLeavesInPlaceOfTheRequestsError)
{
    FakeServer server;
    server.enqueue(FakeServer::reply(404, "Not Found", ""));
    HttpCli cli;
    try {
        // The 404 makes login run the step with empty text, so the message thrown here holds
        // nothing between its quotes.
        callAction(cli, server.host(), Action::login, {std::string("a"), std::string("b")},
            [](const std::string& reply) { throw EConvertError("'" + reply + "' is not a valid integer value"); });
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message(), "'' is not a valid integer value");
    }
    // The client is released even though the exception came from the caller's own step.
    EXPECT_FALSE(cli.busy());
}

// The host goes in as given, with its port if it has one, and negative track numbers keep their
// sign.
TEST(Pages, HistoryAndHomeOnTheServiceHostAndTheMakersRoot)
{
    EXPECT_EQ(historyPageAddress("svc.test", 42), "http://svc.test/app/rankscout/his.php?trackid=42");
    EXPECT_EQ(historyPageAddress("svc.test:81", -7), "http://svc.test:81/app/rankscout/his.php?trackid=-7");
    EXPECT_EQ(homePageAddress("svc.test"), "http://svc.test/home/");
    EXPECT_EQ(makerHomePageAddress("maker.test:8080"), "http://maker.test:8080/");
}

} // namespace
