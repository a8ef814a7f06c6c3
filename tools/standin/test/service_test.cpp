/*
 * Tests the service by calling its respond method directly, with a database in a temporary folder
 * and a clock that stands still. Requests come partly from the client's own address and request
 * builders, cut down to path and query, and partly from targets written out by hand. Result pages
 * are read back with the client's page scanner, so the pages must suit the code that will read
 * them. Each test starts from an empty database and adds the users and tracks it needs first.
 */
#include "encoding.h"
#include "form.h"
#include "placement.h"
#include "service.h"
#include "store.h"
#include "tempfolder.h"

#include "endpoints.h"
#include "memo.h"
#include "rankcheck.h"
#include "webservice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace standin;

// The service, the request builder and the engine endpoints all get this same host, so the
// addresses they make agree.
constexpr std::string_view kHost = "127.0.0.1:8642";
// The service's clock returns this too, so a report's time can be compared exactly.
constexpr std::int64_t kNow = 1714521600;
constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
// The action's name is appended directly, further parameters after "&".
const std::string kActions = "/app/rankscout/i.php?a=";

// Throws if the text has no form in code page 936, so a test never goes on with a text other than
// the one it names.
std::string codePage(std::string_view utf8)
{
    return utf8ToCp936(utf8).value();
}

// The path and query of an address the client builds.
std::string targetOf(const std::string& url)
{
    const std::size_t path = url.find('/', std::string_view("http://").size());
    return path == std::string::npos ? "/" : url.substr(path);
}

// GoogleTest builds a new fixture for each test, so no user or track carries over from one to the
// next.
class ServiceTest : public testing::Test {
protected:
    Reply get(const std::string& target) const { return service.respond({"GET", target, "", ""}); }
    // The body counts as a form unless a test names another type.
    Reply post(const std::string& target, const std::string& body, std::string_view type = kFormType) const
    {
        return service.respond({"POST", target, type, body});
    }

    // An action sent as the client sends it; texts in code page 936, as the client holds them.
    Reply call(Action action, const std::vector<Value>& values) const
    {
        // The action's own entry decides the method. For a GET the values travel in the address
        // alone and the request's body is not used.
        const ServiceRequest request = buildRequest(kHost, action, values);
        return serviceAction(action).post ? post(targetOf(request.url), request.body) : get(targetOf(request.url));
    }

    // For actions that are carried out or turned down in words: "fail", "none" and "exists" also
    // come with status kOk, and only the text tells the outcome. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::string answer(Action action, const std::vector<Value>& values) const
    {
        const Reply reply = call(action, values);
        EXPECT_EQ(reply.status, kOk) << reply.body;
        EXPECT_EQ(reply.contentType, kPlainText);
        return reply.body;
    }

    // The order matters: members are destroyed from the last to the first, so the service goes
    // before its store, and the store before the folder with the database file.
    TempFolder folder;
    Store store{folder.file("standin.db")};
    Service service{store, std::string(kHost), [] { return kNow; }};
};

TEST_F(ServiceTest, AnswersEveryActionAsTheClientSendsIt)
{
    const std::string name = codePage("张三");
    const std::string password = codePage("密码 1");
    EXPECT_EQ(answer(Action::adduser, {name, password, std::string("zhang@example.com")}), "ok");
    // The name alone decides: another password and another address do not make it free.
    EXPECT_EQ(answer(Action::adduser, {name, std::string("x"), std::string("x@example.com")}), "exists");
    EXPECT_EQ(answer(Action::adduser, {std::string(""), password, std::string("x@example.com")}), "fail");
    EXPECT_EQ(answer(Action::login, {name, codePage("密码")}), "none");
    // The reply is the user's id in decimal. Text that is no number becomes 0 and stops the test
    // here, as everything below needs a real id.
    const std::string uidText = answer(Action::login, {name, password});
    const std::int32_t uid = parseDecimal(uidText).value_or(0);
    ASSERT_GT(uid, 0) << uidText;

    const std::string website = codePage("中文.cn");
    const std::string keyword = codePage("网址导航");
    EXPECT_EQ(answer(Action::addTack, {uid, website, keyword}), "ok");
    EXPECT_EQ(answer(Action::addTack, {uid, website, keyword}), "fail");
    // The database holds a single user, so the next id belongs to nobody.
    EXPECT_EQ(answer(Action::addTack, {uid + 1, website, keyword}), "fail");
    EXPECT_EQ(answer(Action::addTack, {uid, std::string("a b.cn"), keyword}), "fail");
    EXPECT_EQ(answer(Action::addTack, {uid, website, std::string("a|b")}), "fail");
    EXPECT_EQ(answer(Action::addTack, {uid, std::string(""), keyword}), "fail");

    const std::int32_t trackId = store.tracks(uid).at(0).id;
    // The number of tracks comes first, then each track's id, website and keyword. The texts were
    // sent from code page 936 and are expected back as UTF-8.
    EXPECT_EQ(answer(Action::getwords, {uid}), "1|" + std::to_string(trackId) + "|中文.cn|网址导航");
    EXPECT_EQ(answer(Action::getwords, {uid + 1}), "0");
    EXPECT_EQ(answer(Action::addrankhis, {trackId, 12, std::string("google")}), "ok");
    // The request carries no time; the service stamps the report from its clock.
    EXPECT_EQ(store.reports(trackId), (std::vector<Report>{{"google", 12, kNow}}));
    // Position 0 means that the reply begins with this entry; others may follow it.
    EXPECT_EQ(answer(Action::getlinks, {}).find("服务首页|http://127.0.0.1:8642/home/|"), 0u);

    EXPECT_EQ(answer(Action::delTrack, {uid, website, keyword}), "ok");
    EXPECT_EQ(answer(Action::delTrack, {uid, website, keyword}), "fail");
    EXPECT_EQ(answer(Action::getwords, {uid}), "0");
}

TEST_F(ServiceTest, RefusesWhatIsNotAsTheActionsAndPagesTakeIt)
{
    ASSERT_EQ(store.addUser("zhang", "secret", "", kNow), Registration::registered);
    const std::int32_t uid = store.login("zhang", "secret").value();
    // A real track is needed so that the cases can tell a bad parameter from an id that does not
    // exist.
    ASSERT_TRUE(store.addTrack(uid, "a.cn", "k"));
    const std::string trackId = std::to_string(store.tracks(uid).at(0).id);

    // An unknown path is not found whatever the method, and a known one refuses the wrong method.
    // Missing, repeated, unknown or malformed parameters are bad requests, while a well-formed id
    // without a track is not found. 2147483648 is one more than a signed 32-bit number holds.
    // Result pages want their fixed parameters and an offset in whole hundreds: 900 passes, 50,
    // -100 and 1000 do not. Parameters they do not know, such as "extra", do no harm.
    const struct {
        const char* method;
        std::string target;
        std::string body;
        int status;
    } cases[] = {
        {"GET", "/nowhere", "", kNotFound},
        {"POST", "/nowhere", "", kNotFound},
        {"GET", "/app/rankscout/i.php/", "", kNotFound},
        {"GET", kActions + "login", "", kMethodNotAllowed},
        {"POST", kActions + "getlinks", "", kMethodNotAllowed},
        {"PUT", "/home/", "", kMethodNotAllowed},
        {"DELETE", "/app/rankscout/his.php?trackid=" + trackId, "", kMethodNotAllowed},
        {"GET", "/app/rankscout/i.php", "", kBadRequest},
        {"GET", kActions + "nothing", "", kBadRequest},
        {"GET", kActions + "getlinks&a=getlinks", "", kBadRequest},
        {"GET", kActions + "getlinks&x", "", kBadRequest},
        {"GET", kActions + "getlinks%", "", kBadRequest},
        {"POST", kActions + "login", "param1=%zz&param2=x", kBadRequest},
        {"POST", kActions + "login", "param1=%FF&param2=x", kBadRequest},
        {"POST", kActions + "login", "param1=x", kBadRequest},
        {"POST", kActions + "login", "param1=x&param2=" + std::string(1025, 'x'), kBadRequest},
        {"POST", kActions + "addTack", "uid=1&website=%81&keyword=k", kBadRequest},
        {"POST", kActions + "addTack", "uid=one&website=a.cn&keyword=k", kBadRequest},
        {"GET", kActions + "getwords&param1=abc", "", kBadRequest},
        {"GET", kActions + "getwords&param1=2147483648", "", kBadRequest},
        {"GET", kActions + "addrankhis&param1=" + trackId + "&param2=-1&param3=google", "", kBadRequest},
        {"GET", kActions + "addrankhis&param1=" + trackId + "&param2=1&param3=bing", "", kBadRequest},
        {"GET", kActions + "addrankhis&param1=" + trackId + "&param2=1&param3=Google", "", kBadRequest},
        {"GET", kActions + "addrankhis&param1=999&param2=1&param3=google", "", kNotFound},
        {"GET", "/app/rankscout/his.php?trackid=x", "", kBadRequest},
        {"GET", "/app/rankscout/his.php?trackid=999", "", kNotFound},
        {"GET", "/search?hl=zh-CN&num=100&q=k", "", kBadRequest},
        {"GET", "/search?hl=en&num=100&q=k&start=0", "", kBadRequest},
        {"GET", "/search?hl=zh-CN&num=10&q=k&start=0", "", kBadRequest},
        {"GET", "/search?num=100&q=k&start=0", "", kBadRequest},
        {"GET", "/search?hl=zh-CN&num=100&start=0", "", kBadRequest},
        {"GET", "/search?hl=zh-CN&num=100&q=%81&start=0", "", kBadRequest},
        {"GET", "/search?hl=zh-CN&num=100&q=k&start=50", "", kBadRequest},
        {"GET", "/search?hl=zh-CN&num=100&q=k&start=1000", "", kBadRequest},
        {"GET", "/search?hl=zh-CN&num=100&q=k&start=-100", "", kBadRequest},
        {"GET", "/s?rn=10&q1=k&pn=0", "", kBadRequest},
        {"GET", "/s?rn=100&q=k&pn=0", "", kBadRequest},
        {"GET", "/s?rn=100&q1=k&pn=100&extra=1", "", kOk},
        {"GET", "/search?hl=zh-CN&num=100&q=k&start=900&ie=gbk", "", kOk},
        {"HEAD", "/home/", "", kOk},
        {"GET", "/", "", kOk},
        {"GET", "/app/rankscout/his.php?trackid=" + trackId, "", kOk},
    };
    for (const auto& c : cases) {
        const Reply reply = service.respond({c.method, c.target, kFormType, c.body});
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << ": " << reply.body;
        // These two refusals must say what was wrong; for kNotFound the body is left open.
        if (reply.status == kBadRequest || reply.status == kMethodNotAllowed) {
            EXPECT_FALSE(reply.body.empty()) << c.target;
        }
    }
}

TEST_F(ServiceTest, NamesTheAllowedMethodAndWantsAFormBody)
{
    Reply reply = get(kActions + "login");
    EXPECT_EQ(reply.status, kMethodNotAllowed);
    EXPECT_EQ(reply.allow, "POST");
    reply = post("/home/", "");
    EXPECT_EQ(reply.allow, "GET, HEAD");
    // Only the content type is at fault: as a form, this body would be a valid login attempt,
    // answered with kOk even for an unknown user.
    reply = post(kActions + "login", "param1=x&param2=y", "text/plain");
    EXPECT_EQ(reply.status, kBadRequest);
    EXPECT_EQ(reply.contentType, kPlainText);
    EXPECT_EQ(post(kActions + "login", "param1=x&param2=y", "").status, kBadRequest);
}

TEST_F(ServiceTest, ServesEveryLinkedPage)
{
    const std::string links = get(kActions + "getlinks").body;
    std::size_t pages = 0;
    // Each search resumes one character behind the last match, so no link is met twice. An address
    // runs up to the next "|", or to the end of the text if none follows.
    for (std::size_t at = links.find("http://"); at != std::string::npos; at = links.find("http://", at + 1)) {
        const std::string address = links.substr(at, links.find('|', at) - at);
        // Checked before targetOf drops the host; otherwise a link to some other host would be
        // tried on this service and pass unnoticed.
        ASSERT_EQ(address.rfind("http://" + std::string(kHost) + "/", 0), 0u) << address;
        const Reply page = get(targetOf(address));
        EXPECT_EQ(page.status, kOk) << address;
        EXPECT_EQ(page.contentType, kHtml) << address;
        ++pages;
    }
    // Without the count, a reply with no links would pass, as the loop would check nothing.
    EXPECT_EQ(pages, 5u);
}

TEST_F(ServiceTest, PlacesTheTrackedWebsitesOnTheResultPagesTheClientAsksFor)
{
    ASSERT_EQ(store.addUser("zhang", "secret", "", kNow), Registration::registered);
    const std::int32_t uid = store.login("zhang", "secret").value();
    std::vector<std::string> websites;
    for (int n = 0; n < 20; ++n) {
        websites.push_back("shop" + std::to_string(n) + ".example.cn");
        ASSERT_TRUE(store.addTrack(uid, websites.back(), "网址导航"));
    }
    // Set before any address is built, so that the result pages are asked of the service's host.
    endpoints().google = endpoints().baidu = std::string(kHost);
    for (const char* engineName : {"google", "baidu"}) {
        const ::Engine& engine = ::engineNamed(engineName);
        // The expected ranks, computed directly from the same websites that the service reads from
        // the store. The keyword is UTF-8 here, but in code page 936 where the client builds its
        // address.
        const std::map<std::string, int> placements = placeWebsites(engineName, "网址导航", websites);
        for (const auto& [website, rank] : placements) {
            RankTally tally;
            // The tally lives across the pages and counts on from one to the next. With 100
            // entries a page, a website at rank 250 is found on the third, at offset 200.
            for (int offset = 0; offset < kLastPagedRank && !tally.found; offset += kResultsPerPage) {
                const Reply page = get(targetOf(resultPageAddress(engine, codePage("网址导航"), offset)));
                ASSERT_EQ(page.status, kOk) << page.body;
                EXPECT_EQ(page.contentType, kHtmlCodePage);
                Memo memo;
                preparePage(memo, page.body);
                scanPage(memo.text(), engine, website, tally);
            }
            // A website ranked beyond the last page must stay unfound, although every page has
            // been read.
            EXPECT_EQ(tally.found, rank <= kLastPagedRank) << engineName << " " << website;
            // The count stops at the website's own rank, or at kLastPagedRank once all pages are
            // read without it; the smaller of the two covers both cases.
            EXPECT_EQ(tally.count, std::min(rank, kLastPagedRank)) << engineName << " " << website;
        }
    }
    // The endpoints outlive this test, so the built-in ones are put back for the tests that
    // follow.
    endpoints() = builtInEndpoints();
}

} // namespace
