#include "integer.h"

#include "errors.h"

#include <string>

namespace {

std::optional<unsigned> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// The hexadecimal digits after their prefix: the value as a 32-bit pattern.
std::optional<std::uint32_t> readHexadecimal(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const std::optional<unsigned> digit = hexDigit(c);
        if (!digit)
            return std::nullopt;
        value = value * 16 + *digit;
        // Checked after each digit, so value is below 2^32 before the next multiplication and the
        // 64-bit sum cannot overflow, however long the text. "FFFFFFFF" passes; "100000000" fails
        // at its ninth digit.
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The decimal digits after their sign: the magnitude, which may reach 2^31 so
// that the most negative number fits.
std::optional<std::uint64_t> readDecimal(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > std::uint64_t{1} << 31)
            return std::nullopt;
    }
    return value;
}

// The text up to its first NUL, which ends it.
std::string_view untilNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace

std::optional<std::int32_t> readInteger(std::string_view text)
{
    text = untilNul(text);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    std::size_t prefix = 0;
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        prefix = 1;
    else if (text.starts_with("0x") || text.starts_with("0X"))
        prefix = 2;
    if (prefix > 0) {
        const std::optional<std::uint32_t> pattern = readHexadecimal(text.substr(prefix));
        if (!pattern)
            return std::nullopt;
        // Unsigned arithmetic wraps, so negating the most negative pattern keeps it.
        return static_cast<std::int32_t>(negative ? 0u - *pattern : *pattern);
    }

    const std::optional<std::uint64_t> magnitude = readDecimal(text);
    if (!magnitude)
        return std::nullopt;
    const std::int64_t value
        = negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t toInteger(std::string_view text)
{
    const std::optional<std::int32_t> value = readInteger(text);
    if (!value)
        throw EConvertError("'" + std::string(untilNul(text)) + "' is not a valid integer value");
    return *value;
}
