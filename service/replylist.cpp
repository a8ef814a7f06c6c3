/*
 * Splits a UTF-8 reply into list items at "|" and line breaks outside quotes, after converting it
 * to code page 936 and cutting it at the first NUL; a body that fails the initial check adds
 * nothing.
 */
#include "replylist.h"

#include "codepage.h"

#include <cstddef>
#include <string>

namespace {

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
    if (!cp936::isBmpUtf8(body))
        return;
    const std::string converted = cp936::fromUtf8(body);
    std::string_view text = converted;
    text = text.substr(0, text.find('\0'));

    std::size_t start = 0;
    char quote = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Only the same quote character closes a quotation, and quotes stay in the item: a|"b|c"
        // gives a and "b|c".
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (isQuote(c)) {
            quote = c;
        } else if (isSeparator(c)) {
            // Empty pieces are skipped, so CR LF or "||" adds no empty item.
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
