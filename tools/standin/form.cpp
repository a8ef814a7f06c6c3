/*
 * Parses queries and form bodies into a map of decoded fields, then reads single fields out of it
 * as text, numbers, UTF-8 or code page 936. The typed readers all go through textField, so a
 * missing field is refused the same way everywhere. Faults are thrown as badRequest, which spares
 * callers from checking results.
 */
#include "form.h"

#include "encoding.h"
#include "reply.h"

#include <charconv>

namespace standin {

namespace {

std::optional<int> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// Touches ASCII letters only, so the result does not depend on the locale.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string_view trimmedBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The limit applies after decoding: 1024 bytes written as escapes may take 3072 characters in the
// request.
std::string decodedPart(std::string_view part, std::string_view what)
{
    std::string decoded = percentDecode(part);
    if (decoded.size() > kMaxFieldSize)
        throw badRequest(std::string(what) + " longer than " + std::to_string(kMaxFieldSize) + " bytes");
    return decoded;
}

} // namespace

std::string percentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // The bounds are tested before each digit is read, so "%" or "%4" at the end of the text
        // is refused and nothing past it is read.
        const std::optional<int> high = i + 1 < text.size() ? hexDigit(text[i + 1]) : std::nullopt;
        const std::optional<int> low = i + 2 < text.size() ? hexDigit(text[i + 2]) : std::nullopt;
        if (!high || !low)
            throw badRequest("malformed percent escape");
        // "%4A" gives 4 * 16 + 10 = 74, the letter J. The loop's own step then passes the third
        // character of the escape.
        decoded += char(*high * 16 + *low);
        i += 2;
    }
    return decoded;
}

Form parseForm(std::string_view text)
{
    Form form;
    while (!text.empty()) {
        // Splitting comes before decoding, so an escaped "&" or "=" stays part of its name or
        // value.
        const std::size_t end = text.find('&');
        const std::string_view item = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (item.empty())
            continue;
        // Only the first "=" separates: "a=b=c" gives the field a the value "b=c".
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            throw badRequest("a field without \"=\"");
        std::string name = decodedPart(item.substr(0, equals), "a field name");
        if (name.empty())
            throw badRequest("a field without a name");
        std::string value = decodedPart(item.substr(equals + 1), "the value of " + name);
        // Names are compared once decoded, so "a=1&%61=2" counts as the same name twice.
        if (form.contains(name))
            throw badRequest(name + " given twice");
        form.emplace(std::move(name), std::move(value));
    }
    return form;
}

bool isFormContentType(std::string_view contentType)
{
    constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
    // Without a ";" find returns npos, and substr then takes the whole header.
    const std::string_view type = trimmedBlanks(contentType.substr(0, contentType.find(';')));
    if (type.size() != kFormType.size())
        return false;
    for (std::size_t i = 0; i < type.size(); ++i)
        if (lowerAscii(type[i]) != kFormType[i])
            return false;
    return true;
}

std::optional<std::int32_t> parseDecimal(std::string_view text)
{
    // from_chars takes a "-" but neither a "+" nor blanks, as wanted here.
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, as in "12a", and from_chars itself reports
    // numbers out of range, such as 2147483648.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The view points into the form, so it must not outlive the form or that entry.
std::string_view textField(const Form& form, std::string_view name)
{
    const auto found = form.find(name);
    if (found == form.end())
        throw badRequest(std::string(name) + " missing");
    return found->second;
}

std::int32_t decimalField(const Form& form, std::string_view name)
{
    const std::string_view text = textField(form, name);
    const std::optional<std::int32_t> value = parseDecimal(text);
    if (!value)
        throw badRequest(std::string(name) + " is not a decimal number within the 32-bit signed range");
    return *value;
}

// Returns a copy, which stays valid after the form is gone.
std::string utf8Field(const Form& form, std::string_view name)
{
    const std::string_view text = textField(form, name);
    if (!isUtf8(text))
        throw badRequest(std::string(name) + " is not valid UTF-8");
    return std::string(text);
}

std::string codePageField(const Form& form, std::string_view name)
{
    std::optional<std::string> text = cp936ToUtf8(textField(form, name));
    if (!text)
        throw badRequest(std::string(name) + " is not valid code page 936 text");
    return std::move(*text);
}

} // namespace standin
