#include "memo.h"

#include "bytevector.h"
#include "errors.h"

#include <cstring>
#include <utility>

namespace {

[[noreturn]] void exceedsCapacity()
{
    throw EInvalidOperation("Text exceeds memo capacity");
}

// CR, LF and NUL are never the second byte of a double-byte character, so
// looking at the bytes one by one passes over every double-byte character
// whole, as stepping from character to character would. They are looked at a
// fixed block at a time, in vector code.
constexpr std::size_t kBlock = 64;

// Where the text in bytes ends: at the first NUL, or with the bytes; and how
// many of its line breaks are lone CRs or LFs, each of which loading it grows
// by a byte. A text without any is loaded as it is.
struct Extent {
    std::size_t end;
    std::size_t loneBreaks;
};

template <std::size_t Width>
[[gnu::always_inline]] inline Extent measureExtent(std::string_view bytes)
{
    using namespace bytevector;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    const Vector<Width> cr = splat<Width>('\r');
    const Vector<Width> lf = splat<Width>('\n');
    const Vector<Width> nul = splat<Width>('\0');
    // A byte and the one after it that differ in being the halves of a CR LF
    // pair mark a lone break: a CR at the first, or an LF at the second. Each
    // lone break is marked once, and an LF that starts the text not at all.
    std::size_t lone = size > 0 && p[0] == '\n';
    // Each place counts the marks on it, up to 4 a block, over at most 63
    // blocks: a byte holds the count.
    Vector<Width> counts{};
    int countedBlocks = 0;
    std::size_t i = 0;
    // A block looks at the byte after it too, so the last byte is the tail's. A
    // block that holds a NUL is left to the tail as well, which stops there.
    for (; i + kBlock < size; i += kBlock) {
        Vector<Width> countsInBlock{};
        Vector<Width> nuls{};
        for (std::size_t j = 0; j < kBlock; j += Width) {
            const Vector<Width> here = load<Width>(p + i + j);
            // A mark is all ones: subtracting it adds 1.
            countsInBlock -= asBytes<Width>(here == cr) ^ asBytes<Width>(load<Width>(p + i + j + 1) == lf);
            nuls |= asBytes<Width>(here == nul);
        }
        if (any<Width>(nuls))
            break;
        counts += countsInBlock;
        if (++countedBlocks == 63) {
            lone += sum<Width>(counts);
            counts = Vector<Width>{};
            countedBlocks = 0;
        }
    }
    lone += sum<Width>(counts);
    for (; i < size && p[i] != '\0'; ++i)
        lone += (p[i] == '\r') ^ (i + 1 < size && p[i + 1] == '\n');
    return {i, lone};
}

BYTEVECTOR_AVX2 Extent measureExtentWide(std::string_view bytes)
{
    return measureExtent<32>(bytes);
}

Extent measureExtentNarrow(std::string_view bytes)
{
    return measureExtent<16>(bytes);
}

Extent extentOf(std::string_view bytes)
{
    return bytevector::useAvx2() ? measureExtentWide(bytes) : measureExtentNarrow(bytes);
}

// Writes the text with every line break as CR LF to out, which has room for
// exactly that. A vector of bytes is written whole, also when only the bytes
// before a break in it count: the room for the rest of the text, at least as
// long as the text left, takes it until the rest is written over it.
template <std::size_t Width>
[[gnu::always_inline]] inline void writeBreaks(std::string_view text, char* out)
{
    using namespace bytevector;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t end = text.size();
    const Vector<Width> cr = splat<Width>('\r');
    const Vector<Width> lf = splat<Width>('\n');
    const auto writeBreak = [&](std::size_t& i) {
        *out++ = '\r';
        *out++ = '\n';
        i += p[i] == '\r' && i + 1 < end && p[i + 1] == '\n' ? 2 : 1;
    };
    std::size_t i = 0;
    while (i + Width <= end) {
        const Vector<Width> here = load<Width>(p + i);
        const Vector<Width> breaks = asBytes<Width>(here == cr) | asBytes<Width>(here == lf);
        const std::size_t place = firstPlace<Width>(breaks, [](std::size_t) { return true; });
        __builtin_memcpy(out, &here, Width);
        out += place;
        i += place;
        if (place < Width)
            writeBreak(i);
    }
    while (i < end) {
        if (p[i] == '\r' || p[i] == '\n')
            writeBreak(i);
        else
            *out++ = char(p[i++]);
    }
}

BYTEVECTOR_AVX2 void writeBreaksWide(std::string_view text, char* out)
{
    writeBreaks<32>(text, out);
}

void writeBreaksNarrow(std::string_view text, char* out)
{
    writeBreaks<16>(text, out);
}

// The text with every line break as CR LF, when one or more are not.
std::string withCrLfBreaks(std::string_view text, std::size_t loneBreaks)
{
    const std::size_t size = text.size() + loneBreaks;
    if (size > Memo::kCapacity)
        exceedsCapacity();
    std::string loaded(size, '\0');
    if (bytevector::useAvx2())
        writeBreaksWide(text, loaded.data());
    else
        writeBreaksNarrow(text, loaded.data());
    return loaded;
}

} // namespace

void Memo::loadFromStream(std::string_view bytes)
{
    const Extent extent = extentOf(bytes);
    const std::string_view text = bytes.substr(0, extent.end);
    if (extent.loneBreaks > 0) {
        text_ = withCrLfBreaks(text, extent.loneBreaks);
        return;
    }
    if (text.size() > kCapacity)
        exceedsCapacity();
    text_.assign(text);
}

void Memo::takeFromStream(std::string&& bytes)
{
    std::string taken = std::move(bytes);
    const Extent extent = extentOf(taken);
    if (extent.loneBreaks > 0) {
        text_ = withCrLfBreaks(std::string_view(taken).substr(0, extent.end), extent.loneBreaks);
        return;
    }
    if (extent.end > kCapacity)
        exceedsCapacity();
    taken.resize(extent.end);
    text_ = std::move(taken);
}

void Memo::setText(std::string text)
{
    if (text.size() > kCapacity)
        exceedsCapacity();
    text_ = std::move(text);
}

std::string Memo::takeText()
{
    return std::exchange(text_, std::string());
}
