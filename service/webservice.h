#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class HttpCli;

// The web service's protocol: seven actions, each one HTTP request on the
// service host, and the two pages of the service that open in the browser.
enum class Action { login, adduser, addTack, delTrack, getwords, getlinks, addrankhis };

// Which of the main window's two HTTP components carries an action.
enum class Component { httpcli1, httpCliRefresh };

// How a value is written into its mark before it is percent-encoded: a "%d"
// value as decimal, a "%s" value as the bytes of its text in one encoding.
enum class ValueForm {
    decimal,
    // The text converted from code page 936 to UTF-8.
    utf8,
    // The text's own code page 936 bytes.
    codePage,
    // ASCII letters, sent as they are.
    ascii,
};

// When the handler's reply step runs.
enum class ReplyRead { always, afterSuccess, never };

struct ServiceAction {
    Action action;
    bool post;
    Component component;
    // The path and query on the service host, and the form body of a POST.
    std::string_view address;
    std::string_view body;
    // The forms of the values, in the order in which they fill the marks of the
    // address and then of the body.
    std::array<ValueForm, 3> forms;
    std::size_t valueCount;
    ReplyRead replyRead;

    std::span<const ValueForm> valueForms() const { return {forms.data(), valueCount}; }
};

const ServiceAction& serviceAction(Action action);

// A value of a request: a 32-bit number for a "%d" mark, code page 936 text for
// a "%s" mark.
using Value = std::variant<std::int32_t, std::string>;

// Every byte but the unreserved ASCII letters, digits, "-", ".", "_" and "~"
// becomes "%XX".
std::string percentEncode(std::string_view bytes);

// Fills the "%d" and "%s" marks of a template from left to right, each value
// written in its form and then percent-encoded; the template's own text stays as
// it is. A value that does not fit its mark or form, or a count of values other
// than the count of marks, is a fault of the caller (std::logic_error).
std::string fillTemplate(std::string_view text, std::span<const ValueForm> forms, std::span<const Value> values);

// An action with its values filled in: the whole address and, for a POST, the body.
struct ServiceRequest {
    std::string url;
    std::string body;
};

ServiceRequest buildRequest(std::string_view serviceHost, Action action, const std::vector<Value>& values);

// What a handler does with a reply: the body as it arrived, byte for byte.
using ReplyStep = std::function<void(const std::string& reply)>;

// One request of an action through component. The reply step runs as the action
// says: "login", "adduser", "addTack", "getwords" and "getlinks" also after a
// failed request, on whatever arrived (as a rule nothing); "delTrack" only after
// a request that succeeded; "addrankhis" never, and its reply is discarded. The
// request's error leaves after the reply step, unless the reply step raised an
// error of its own, which leaves in its place.
void callAction(HttpCli& component, std::string_view serviceHost, Action action, const std::vector<Value>& values,
    const ReplyStep& replyStep = {});

// One-word replies are compared whole, byte for byte.
inline constexpr std::string_view kReplyNone = "none";
inline constexpr std::string_view kReplyOk = "ok";
inline constexpr std::string_view kReplyFail = "fail";

// The two pages of the service that open in the browser.
std::string historyPageAddress(std::string_view serviceHost, std::int32_t trackId);
std::string homePageAddress(std::string_view serviceHost);

// The maker's home page: the root page of the maker's host.
std::string makerHomePageAddress(std::string_view makerHost);
