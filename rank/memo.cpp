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

// The size of a text once every line break in it is CR LF: a lone CR or LF
// grows by a byte, a CR LF pair stays as it is. Counted a fixed block at a
// time, a loop the compiler turns into vector code.
std::size_t loadedSize(std::string_view text)
{
    constexpr std::size_t kBlock = 64;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t breakBytes = 0;
    std::size_t pairs = 0;
    std::size_t i = 0;
    // A block looks at the byte after it too, so the last byte is the tail's.
    for (; i + kBlock < size; i += kBlock) {
        // At most 128 and 64: each fits a byte.
        unsigned char breaksInBlock = 0;
        unsigned char pairsInBlock = 0;
        for (std::size_t j = 0; j < kBlock; ++j) {
            breaksInBlock += (bytes[i + j] == '\r') + (bytes[i + j] == '\n');
            pairsInBlock += (bytes[i + j] == '\r') & (bytes[i + j + 1] == '\n');
        }
        breakBytes += breaksInBlock;
        pairs += pairsInBlock;
    }
    for (; i < size; ++i) {
        breakBytes += (bytes[i] == '\r') + (bytes[i] == '\n');
        pairs += bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n';
    }
    return size + breakBytes - 2 * pairs;
}

} // namespace

void Memo::loadFromStream(std::string_view bytes)
{
    // CR, LF and NUL are never the second byte of a double-byte character, so
    // looking for them byte by byte passes over every double-byte character
    // whole, as stepping from character to character would.
    const std::string_view text = bytes.substr(0, next(bytes, 0, '\0'));
    const std::size_t size = loadedSize(text);
    if (size > kCapacity)
        exceedsCapacity();
    std::string loaded;
    loaded.reserve(size);

    std::size_t from = 0;
    std::size_t cr = next(text, 0, '\r');
    std::size_t lf = next(text, 0, '\n');
    for (;;) {
        const std::size_t lineBreak = std::min(cr, lf);
        loaded.append(text, from, lineBreak - from);
        if (lineBreak == text.size())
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
