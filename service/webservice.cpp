/*
 * Turns an action and its values into one HTTP request and hands the reply on. callAction finds
 * the action's row in a constant table, buildRequest fills the row's address and body templates
 * through fillTemplate, and the given component sends the result. Values are used up strictly from
 * left to right, address first, so their order must match the marks in the row. A mismatch raises
 * std::logic_error before anything is sent.
 */
#include "webservice.h"

#include "codepage.h"
#include "httpcli.h"
#include "httpwire.h"

#include <exception>
#include <stdexcept>

namespace {

using enum ValueForm;

// The actions of the service, in the order of the Action enumeration.
constexpr ServiceAction kActions[] = {
    {Action::login, true, Component::httpcli1, "/app/rankscout/i.php?a=login", "param1=%s&param2=%s", {utf8, utf8}, 2,
        ReplyRead::always},
    {Action::adduser, true, Component::httpcli1, "/app/rankscout/i.php?a=adduser", "param1=%s&param2=%s&param3=%s",
        {utf8, utf8, utf8}, 3, ReplyRead::always},
    {Action::addTack, true, Component::httpcli1, "/app/rankscout/i.php?a=addTack", "uid=%d&website=%s&keyword=%s",
        {decimal, codePage, utf8}, 3, ReplyRead::always},
    {Action::delTrack, true, Component::httpcli1, "/app/rankscout/i.php?a=delTrack", "uid=%d&website=%s&keyword=%s",
        {decimal, codePage, utf8}, 3, ReplyRead::afterSuccess},
    {Action::getwords, false, Component::httpCliRefresh, "/app/rankscout/i.php?a=getwords&param1=%d", "", {decimal}, 1,
        ReplyRead::always},
    {Action::getlinks, false, Component::httpcli1, "/app/rankscout/i.php?a=getlinks", "", {}, 0, ReplyRead::always},
    {Action::addrankhis, false, Component::httpcli1, "/app/rankscout/i.php?a=addrankhis&param1=%d&param2=%d&param3=%s",
        "", {decimal, decimal, ascii}, 3, ReplyRead::never},
};

constexpr std::string_view kHistoryPage = "/app/rankscout/his.php?trackid=%d";
constexpr std::string_view kHomePage = "/home/";
constexpr std::string_view kRootPage = "/";

// Holds when row i describes Action(i). serviceAction indexes the table by the enumeration's value
// without searching, so a row out of place would send another action's request; the assertion
// turns that into a build error.
constexpr bool tableInOrder()
{
    for (std::size_t i = 0; i < std::size(kActions); ++i)
        if (kActions[i].action != Action(i))
            return false;
    return true;
}
static_assert(tableInOrder());

// Plain ASCII ranges, unlike isalnum, do not depend on the locale, and bytes from 0x80 up always
// fail them.
bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// The value's bytes before percent-encoding. The variant must hold the type the form calls for: a
// number for decimal, a text for the other three, of which only utf8 converts it.
std::string written(const Value& value, ValueForm form)
{
    if (form == decimal) {
        if (const auto* number = std::get_if<std::int32_t>(&value))
            return std::to_string(*number);
        throw std::logic_error("a text for a number mark");
    }
    const auto* text = std::get_if<std::string>(&value);
    if (!text)
        throw std::logic_error("a number for a text mark");
    return form == utf8 ? cp936::toUtf8(*text) : *text;
}

bool markAt(std::string_view text, std::size_t i)
{
    // The length test keeps a "%" at the very end from reading past the text; it counts as
    // ordinary text.
    return text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 's');
}

std::size_t countMarks(std::string_view text)
{
    std::size_t marks = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (markAt(text, i)) {
            ++marks;
            // Steps over the mark's letter, as fillTemplate does, so that both find the same
            // marks.
            ++i;
        }
    return marks;
}

} // namespace

const ServiceAction& serviceAction(Action action)
{
    return kActions[std::size_t(action)];
}

std::string percentEncode(std::string_view bytes)
{
    return httpwire::percentEncode(bytes, unreserved);
}

std::string fillTemplate(std::string_view text, std::span<const ValueForm> forms, std::span<const Value> values)
{
    if (forms.size() != values.size())
        throw std::logic_error("one form for each value");
    std::string filled;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!markAt(text, i)) {
            filled += text[i];
            continue;
        }
        if (next == values.size())
            throw std::logic_error("more marks than values");
        // Both sides must agree: "%d" goes with decimal, "%s" with any other form.
        if ((text[i + 1] == 'd') != (forms[next] == decimal))
            throw std::logic_error("a value form that does not fit its mark");
        // Encoding each value by itself keeps it inside its parameter: "a&b" goes in as "a%26b".
        // What is appended is not scanned again, so a "%d" within a value is no mark.
        filled += percentEncode(written(values[next], forms[next]));
        ++next;
        ++i;
    }
    if (next != values.size())
        throw std::logic_error("more values than marks");
    return filled;
}

ServiceRequest buildRequest(std::string_view serviceHost, Action action, const std::vector<Value>& values)
{
    const ServiceAction& entry = serviceAction(action);
    const std::span<const ValueForm> forms = entry.valueForms();
    const std::span<const Value> all(values);
    // The address takes the first values, the body the rest.
    const std::size_t inAddress = countMarks(entry.address);
    // first() and subspan() need a count within the span, so a shortage has to be caught before
    // they are called.
    if (inAddress > values.size())
        throw std::logic_error("more marks than values");

    ServiceRequest request;
    request.url = std::string(httpwire::kScheme) + std::string(serviceHost)
        + fillTemplate(entry.address, forms.first(inAddress), all.first(inAddress));
    // For addTack the address has no marks, so all three values go to the body. A GET has no body
    // to take leftovers, so there they are an error.
    if (entry.post)
        request.body = fillTemplate(entry.body, forms.subspan(inAddress), all.subspan(inAddress));
    else if (inAddress != values.size())
        throw std::logic_error("more values than marks");
    return request;
}

void callAction(HttpCli& component, std::string_view serviceHost, Action action, const std::vector<Value>& values,
    const ReplyStep& replyStep)
{
    const ServiceAction& entry = serviceAction(action);
    // Built outside the try block: a std::logic_error from here leaves at once, without running
    // the reply step.
    const ServiceRequest request = buildRequest(serviceHost, action, values);
    // The streams of this request: they live until the reply has been dealt with.
    std::string receiveStream;
    std::string* const receiving = entry.replyRead == ReplyRead::never ? nullptr : &receiveStream;

    // Keeps the request's error until the reply step has run.
    std::exception_ptr failure;
    try {
        if (entry.post)
            component.Post(request.url, request.body, receiving);
        else
            component.Get(request.url, receiving);
    } catch (...) {
        failure = std::current_exception();
    }

    const bool readReply
        = entry.replyRead == ReplyRead::always || (entry.replyRead == ReplyRead::afterSuccess && !failure);
    // An empty replyStep is skipped, since calling it would raise std::bad_function_call.
    if (replyStep && readReply)
        replyStep(receiveStream);
    if (failure)
        std::rethrow_exception(failure);
}

std::string historyPageAddress(std::string_view serviceHost, std::int32_t trackId)
{
    // Named variables, because the one-element spans below point at them. A trackId of 42 ends the
    // address in "trackid=42".
    const ValueForm form = decimal;
    const Value value = trackId;
    return std::string(httpwire::kScheme) + std::string(serviceHost)
        + fillTemplate(kHistoryPage, {&form, 1}, {&value, 1});
}

std::string homePageAddress(std::string_view serviceHost)
{
    return std::string(httpwire::kScheme) + std::string(serviceHost) + std::string(kHomePage);
}

std::string makerHomePageAddress(std::string_view makerHost)
{
    return std::string(httpwire::kScheme) + std::string(makerHost) + std::string(kRootPage);
}
