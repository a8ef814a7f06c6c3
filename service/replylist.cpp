#include "replylist.h"

#include "codepage.h"

#include <cstddef>
#include <string>

namespace {

constexpr bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Well-formed UTF-8 of characters up to U+FFFF: no stray or missing
// continuation bytes, no overlong forms, no encoded surrogates and no four-byte
// sequences.
bool isBmpUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char secondMin = 0x80;
        unsigned char secondMax = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                secondMin = 0xA0; // below it: overlong
            else if (lead == 0xED)
                secondMax = 0x9F; // above it: a surrogate
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < secondMin || second > secondMax)
            return false;
        if (length == 3 && !isContinuation(static_cast<unsigned char>(text[i + 2])))
            return false;
        i += length;
    }
    return true;
}

constexpr bool isSeparator(char c)
{
    return c == '|' || c == '\r' || c == '\n';
}

constexpr bool isQuote(char c)
{
    return c == '\'' || c == '"';
}

} // namespace

void readReplyList(std::string_view body, StringList& items)
{
    if (!isBmpUtf8(body))
        return;
    const std::string converted = cp936::fromUtf8(body);
    std::string_view text = converted;
    text = text.substr(0, text.find('\0'));

    std::size_t start = 0;
    char quote = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (isQuote(c)) {
            quote = c;
        } else if (isSeparator(c)) {
            if (i > start)
                items.add(std::string(text.substr(start, i - start)));
            start = i + 1;
        }
        // A whole character at a time: a second byte equal to "|" never splits.
        i += cp936::characterLength(text.substr(i));
    }
    if (text.size() > start)
        items.add(std::string(text.substr(start)));
}
