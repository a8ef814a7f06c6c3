/*
 * Answers HTTP requests for the client's actions, the engines' result pages and the service's own
 * pages. respond hands each request to route, which sends the action path to actionReply and picks
 * a page for other known paths. Actions are looked up in kActions and read their fields from the
 * query or the body, depending on their method. Handlers signal bad input by throwing a Refusal,
 * which respond turns into a plain reply. Lasting data lives in the Store that all handlers share.
 */
#include "service.h"

#include "engines.h"
#include "form.h"
#include "lists.h"
#include "pages.h"
#include "placement.h"
#include "results.h"
#include "store.h"
#include "validation.h"

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <utility>

namespace standin {

namespace {

constexpr std::string_view kActionPath = "/app/rankscout/i.php";
constexpr std::string_view kHistoryPath = "/app/rankscout/his.php";
constexpr std::string_view kMakerPath = "/";
constexpr std::string_view kGooglePath = "/search";
constexpr std::string_view kBaiduPath = "/s";

constexpr std::string_view kAnswerOk = "ok";
constexpr std::string_view kAnswerFail = "fail";
constexpr std::string_view kAnswerNone = "none";
constexpr std::string_view kAnswerExists = "exists";

// A page's form on an engine: the keys of the keyword and the offset, and the
// keys that must hold the values the client always sends.
struct EngineForm {
    using Field = std::pair<std::string_view, std::string_view>;

    Engine engine;
    std::string_view keywordKey;
    std::string_view offsetKey;
    std::array<Field, 2> fixed;
    // How many entries of fixed are in use; the Baidu form fills one and leaves the other empty.
    std::size_t fixedCount;

    // Leaves out the unused entries, which would otherwise be checked as fields with an empty key.
    // The span points into this form, so the form must outlive it.
    std::span<const Field> fixedFields() const { return {fixed.data(), fixedCount}; }
};

constexpr EngineForm kGoogleForm{Engine::google, "q", "start", {{{"hl", "zh-CN"}, {"num", "100"}}}, 2};
constexpr EngineForm kBaiduForm{Engine::baidu, "q1", "pn", {{{"rn", "100"}}}, 1};

struct Target {
    std::string_view path;
    std::string_view query;
};

// Splits at the first "?" only, so "/s?q1=a?b" gives the query "q1=a?b". Both views point into the
// caller's string.
Target splitTarget(std::string_view target)
{
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos)
        return {target, {}};
    return {target.substr(0, question), target.substr(question + 1)};
}

// HEAD is a GET without the body, which the HTTP layer leaves out.
bool fitsMethod(std::string_view method, bool post)
{
    return post ? method == "POST" : method == "GET" || method == "HEAD";
}

Reply notAllowed(bool post)
{
    Reply reply = plainReply(post ? "use POST" : "use GET", kMethodNotAllowed);
    reply.allow = post ? "POST" : "GET, HEAD";
    return reply;
}

Reply html(std::string page, int status = kOk)
{
    return {status, std::string(kHtml), std::move(page), {}};
}

std::string_view registrationAnswer(Registration registration)
{
    switch (registration) {
    case Registration::registered:
        return kAnswerOk;
    case Registration::nameTaken:
        return kAnswerExists;
    case Registration::refused:
        // A refusal shares the final return, which also gives the function a value for anything
        // outside the listed cases.
        break;
    }
    return kAnswerFail;
}

Reply doneReply(bool done)
{
    return plainReply(std::string(done ? kAnswerOk : kAnswerFail));
}

// What an action works with besides the fields it was sent.
struct ActionContext {
    Store& store;
    std::string_view host;
    const Clock& clock;
};

using ActionHandler = Reply (*)(const ActionContext& context, const Form& fields);

// The post flag decides both the accepted method and where the fields come from: the body if true,
// the query if false.
struct ActionRoute {
    std::string_view name;
    bool post;
    ActionHandler handler;
};

Reply login(const ActionContext& context, const Form& fields)
{
    const std::string name = utf8Field(fields, "param1");
    const std::string password = utf8Field(fields, "param2");
    const std::optional<std::int32_t> uid = context.store.login(name, password);
    // The client gets the user's id as decimal text, or "none"; the reply does not say whether the
    // name or the password was wrong.
    return plainReply(uid ? std::to_string(*uid) : std::string(kAnswerNone));
}

Reply addUser(const ActionContext& context, const Form& fields)
{
    const std::string name = utf8Field(fields, "param1");
    const std::string password = utf8Field(fields, "param2");
    const std::string mail = utf8Field(fields, "param3");
    return plainReply(std::string(registrationAnswer(context.store.addUser(name, password, mail, context.clock()))));
}

// The fields addTack and delTrack are both sent.
struct TrackFields {
    std::int32_t uid;
    std::string website;
    std::string keyword;
};

TrackFields trackFields(const Form& fields)
{
    // The two texts need different readers: the website goes through codePageField and the keyword
    // through utf8Field.
    return {decimalField(fields, "uid"), codePageField(fields, "website"), utf8Field(fields, "keyword")};
}

Reply addTrack(const ActionContext& context, const Form& fields)
{
    const TrackFields track = trackFields(fields);
    // The checks short-circuit, so the store is not asked to add an unacceptable website or
    // keyword. The client then gets "fail" with status 200, not an error status.
    return doneReply(acceptableWebsite(track.website) && acceptableKeyword(track.keyword)
        && context.store.addTrack(track.uid, track.website, track.keyword));
}

Reply deleteTrack(const ActionContext& context, const Form& fields)
{
    const TrackFields track = trackFields(fields);
    return doneReply(context.store.deleteTrack(track.uid, track.website, track.keyword));
}

Reply trackList(const ActionContext& context, const Form& fields)
{
    return plainReply(trackListReply(context.store.tracks(decimalField(fields, "param1"))));
}

Reply linkList(const ActionContext& context, const Form&)
{
    return plainReply(linkListReply(context.host));
}

Reply addReport(const ActionContext& context, const Form& fields)
{
    const std::int32_t trackId = decimalField(fields, "param1");
    const std::int32_t count = decimalField(fields, "param2");
    const std::string_view engine = textField(fields, "param3");
    // Zero is accepted and later shown as beyond the ranks; only negative counts are refused.
    if (count < 0)
        throw badRequest("param2 is negative");
    if (!engineNamed(engine))
        throw badRequest("param3 names no engine: google or baidu");
    // The time comes from the service's clock, not from the client. The engine name is copied
    // because the view belongs to the request's fields.
    if (!context.store.addReport(trackId, {std::string(engine), count, context.clock()}))
        throw Refusal(kNotFound, "no track " + std::to_string(trackId));
    return doneReply(true);
}

// Names are matched exactly, including case, so each must stay spelled as the client sends it.
constexpr ActionRoute kActions[] = {
    {"login", true, login},
    {"adduser", true, addUser},
    {"addTack", true, addTrack},
    {"delTrack", true, deleteTrack},
    {"getwords", false, trackList},
    {"getlinks", false, linkList},
    {"addrankhis", false, addReport},
};

const InfoPage* infoPageAt(std::string_view path)
{
    for (const InfoPage& page : infoPages())
        if (page.path == path)
            return &page;
    return nullptr;
}

const ActionRoute* actionNamed(std::string_view name)
{
    for (const ActionRoute& route : kActions)
        if (route.name == name)
            return &route;
    return nullptr;
}

Reply actionReply(const ActionContext& context, const Request& request, const Form& query)
{
    // The action's name is taken from the query even for a POST, whose other fields are in the
    // body.
    const ActionRoute* route = actionNamed(textField(query, "a"));
    if (!route)
        throw badRequest("a names no action");
    // The method is checked before the content type, so a GET on a POST action gets 405 rather
    // than a complaint about its body.
    if (!fitsMethod(request.method, route->post))
        return notAllowed(route->post);
    if (!route->post)
        return route->handler(context, query);
    if (!isFormContentType(request.contentType))
        throw badRequest("the body is not application/x-www-form-urlencoded");
    // The parsed form is a temporary that lasts until the handler returns, so handlers may hold
    // views into it meanwhile but must copy what goes into the reply.
    return route->handler(context, parseForm(request.body));
}

Reply historyReply(Store& store, const Form& query)
{
    const std::int32_t trackId = decimalField(query, "trackid");
    const std::optional<Track> track = store.track(trackId);
    // This 404 is an HTML page, unlike the plain text of a Refusal.
    if (!track)
        return html(notFoundPage("没有编号为 " + std::to_string(trackId) + " 的关键词跟踪"), kNotFound);
    return html(historyPage(*track, store.reports(trackId)));
}

Reply resultsReply(Store& store, const EngineForm& form, const Form& query)
{
    for (const auto& [key, value] : form.fixedFields())
        if (textField(query, key) != value)
            throw badRequest(std::string(key) + " is not " + std::string(value));
    const std::string keyword = codePageField(query, form.keywordKey);
    const std::int32_t offset = decimalField(query, form.offsetKey);
    // resultPage does not check the offset itself, so it must be validated before the call.
    if (!isPageOffset(offset))
        throw badRequest(std::string(form.offsetKey) + " is not a multiple of " + std::to_string(kResultsPerPage)
            + " from 0 to " + std::to_string(kLastOffset));
    // Ranks are worked out for all the keyword's websites, not just those on this page, because a
    // taken rank pushes a website to the next free one. With two websites hashing to 100, the
    // second moves to 101 and so to the next page.
    const auto placements = placeWebsites(engineName(form.engine), keyword, store.websitesTracking(keyword));
    return Reply{kOk, std::string(kHtmlCodePage), resultPage(form.engine, keyword, offset, placements), {}};
}

} // namespace

std::int64_t systemTime()
{
    // The cast drops the fraction, giving whole seconds since 1970 as Report::time expects.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The store is held by reference and must outlive the service; the host and clock are the
// service's own.
Service::Service(Store& store, std::string host, Clock clock)
    : store_(store), host_(std::move(host)), clock_(std::move(clock))
{
}

Reply Service::respond(const Request& request) const
{
    try {
        // Only refusals become replies here. Other exceptions, such as resultPage's logic_error,
        // pass on to the caller.
        return route(request);
    } catch (const Refusal& refusal) {
        return plainReply(refusal.what(), refusal.status());
    }
}

Reply Service::route(const Request& request) const
{
    const Target target = splitTarget(request.target);
    const std::string_view path = target.path;
    const std::string_view query = target.query;
    // Actions leave before the GET-only check below, since some of them need POST.
    if (path == kActionPath)
        return actionReply({store_, host_, clock_}, request, parseForm(query));

    // Every other address is a page, for GET only.
    std::function<Reply()> page;
    if (path == kHistoryPath)
        page = [&] { return historyReply(store_, parseForm(query)); };
    else if (path == kGooglePath)
        page = [&] { return resultsReply(store_, kGoogleForm, parseForm(query)); };
    else if (path == kBaiduPath)
        page = [&] { return resultsReply(store_, kBaiduForm, parseForm(query)); };
    else if (path == kMakerPath)
        page = [] { return html(makerHomePage()); };
    else if (const InfoPage* info = infoPageAt(path))
        page = [info] { return html(infoPage(*info)); };
    // An unknown path gets 404 whatever its method, because this test precedes the method check.
    // Paths must match exactly, so "/home" without its final slash ends here.
    if (!page)
        return plainReply("no such page", kNotFound);
    if (!fitsMethod(request.method, false))
        return notAllowed(false);
    return page();
}

} // namespace standin
