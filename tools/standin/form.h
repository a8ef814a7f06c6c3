#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Queries and application/x-www-form-urlencoded bodies. Every fault is a
// Refusal with status 400.
namespace standin {

// The longest field name or value, decoded.
inline constexpr std::size_t kMaxFieldSize = 1024;

// The decoded fields of a query or form body, by name.
using Form = std::map<std::string, std::string, std::less<>>;

// "%XX", the hex digits in either case, becomes its byte; every other byte stays
// as it is, "+" included. A "%" without two hex digits after it is refused.
std::string percentDecode(std::string_view text);

// "name=value" items between "&", both parts percent-decoded; empty items are
// skipped. Refused: an item without "=", an empty name, a name given twice, a
// name or value beyond kMaxFieldSize.
Form parseForm(std::string_view text);

// Whether a Content-Type header names application/x-www-form-urlencoded, in any
// letter case, parameters such as a charset allowed.
bool isFormContentType(std::string_view contentType);

// An optional "-" and decimal digits, within the 32-bit signed range.
std::optional<std::int32_t> parseDecimal(std::string_view text);

// One field of a form, read in its form; a missing field, or a value not of the
// form, is refused with a reason naming the field.
std::string_view textField(const Form& form, std::string_view name);
std::int32_t decimalField(const Form& form, std::string_view name);
std::string utf8Field(const Form& form, std::string_view name);
// Code page 936 bytes, returned as UTF-8.
std::string codePageField(const Form& form, std::string_view name);

} // namespace standin
