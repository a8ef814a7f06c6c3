#include "memo.h"

#include "errors.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

[[noreturn]] void exceedsCapacity()
{
    throw EInvalidOperation("Text exceeds memo capacity");
}

// The position of the next byte c at or after from, or the text's size.
std::size_t next(std::string_view text, std::size_t from, char c)
{
    if (from >= text.size())
        return text.size();
    const void* found = std::memchr(text.data() + from, c, text.size() - from);
    return found ? std::size_t(static_cast<const char*>(found) - text.data()) : text.size();
}

} // namespace

void Memo::loadFromStream(std::string_view bytes)
{
    // CR, LF and NUL are never the second byte of a double-byte character, so
    // looking for them byte by byte passes over every double-byte character
    // whole, as stepping from character to character would.
    const std::string_view text = bytes.substr(0, next(bytes, 0, '\0'));
    if (text.size() > kCapacity)
        exceedsCapacity();

    // Each break adds at most one byte: room for them all, and no more than
    // the buffer takes.
    const std::size_t breaks = std::size_t(std::count(text.begin(), text.end(), '\r'))
        + std::size_t(std::count(text.begin(), text.end(), '\n'));
    std::string loaded;
    loaded.reserve(std::min(text.size() + breaks, kCapacity));

    std::size_t from = 0;
    std::size_t cr = next(text, 0, '\r');
    std::size_t lf = next(text, 0, '\n');
    for (;;) {
        const std::size_t lineBreak = std::min(cr, lf);
        const bool last = lineBreak == text.size();
        if (loaded.size() + (lineBreak - from) + (last ? 0 : 2) > kCapacity)
            exceedsCapacity();
        loaded.append(text, from, lineBreak - from);
        if (last)
            break;
        loaded += "\r\n";
        from = lineBreak + (text.substr(lineBreak, 2) == "\r\n" ? 2 : 1);
        if (cr < from)
            cr = next(text, from, '\r');
        if (lf < from)
            lf = next(text, from, '\n');
    }
    text_ = std::move(loaded);
}

void Memo::setText(std::string text)
{
    if (text.size() > kCapacity)
        exceedsCapacity();
    text_ = std::move(text);
}
