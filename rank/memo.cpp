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

// The CR and LF bytes of a text. Counted a fixed block at a time, a loop the
// compiler turns into vector code at the usual optimisation level.
std::size_t lineBreakBytes(std::string_view text)
{
    constexpr std::size_t kBlock = 64;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t total = 0;
    std::size_t i = 0;
    for (; i + kBlock <= text.size(); i += kBlock) {
        // At most two a byte: 128 fits.
        unsigned char inBlock = 0;
        for (std::size_t j = 0; j < kBlock; ++j)
            inBlock += (bytes[i + j] == '\r') + (bytes[i + j] == '\n');
        total += inBlock;
    }
    for (; i < text.size(); ++i)
        total += (bytes[i] == '\r') + (bytes[i] == '\n');
    return total;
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
    std::string loaded;
    loaded.reserve(std::min(text.size() + lineBreakBytes(text), kCapacity));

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
