#include "literal.h"

#include "bytevector.h"

#include <cstdint>
#include <cstring>

namespace {

using namespace bytevector;

bool isAsciiLetter(unsigned char byte)
{
    const unsigned char lower = byte | 0x20;
    return lower >= 'a' && lower <= 'z';
}

// What a byte is or-ed with before it is compared with the literal's byte,
// which has it too: 0x20 folds the two cases of an ASCII letter together.
unsigned char foldOf(unsigned char byte, LetterCase letters)
{
    return letters == LetterCase::either && isAsciiLetter(byte) ? 0x20 : 0;
}

bool occursAt(const unsigned char* at, std::string_view literal, LetterCase letters)
{
    // Pages mostly write the literal's letters as it does.
    if (std::memcmp(at, literal.data(), literal.size()) == 0)
        return true;
    if (letters == LetterCase::exact)
        return false;
    for (std::size_t k = 0; k < literal.size(); ++k) {
        const unsigned char byte = at[k];
        const auto wanted = static_cast<unsigned char>(literal[k]);
        if (byte != wanted && !(foldOf(wanted, letters) && (byte | 0x20) == (wanted | 0x20)))
            return false;
    }
    return true;
}

// The first place among the candidates marked in a vector, from at on, where
// the literal occurs, or npos.
template <std::size_t Width>
[[gnu::always_inline]] inline std::size_t confirmed(const unsigned char* p, std::size_t at,
    bytevector::Vector<Width> candidates, std::string_view literal, LetterCase letters)
{
    const std::size_t place = bytevector::firstPlace<Width>(
        candidates, [&](std::size_t k) { return occursAt(p + at + k, literal, letters); });
    return place < Width ? at + place : std::string_view::npos;
}

// A place is a candidate where the literal's first byte is and, as far on,
// its probe byte: the last one unlike the first, so that a run of the first
// byte is no candidate. The first vectors of places are looked at one by one,
// since most searches of a scan end there, then four together; a candidate is
// confirmed byte for byte.
template <std::size_t Width>
[[gnu::always_inline]] inline std::size_t search(
    std::string_view text, std::string_view literal, std::size_t from, LetterCase letters)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // The last place where the literal fits.
    const std::size_t last = text.size() - literal.size();
    std::size_t probe = literal.size() - 1;
    while (probe > 0 && literal[probe] == literal[0])
        --probe;
    const auto first = static_cast<unsigned char>(literal[0]);
    const auto other = static_cast<unsigned char>(literal[probe]);
    const Vector<Width> firstFold = splat<Width>(foldOf(first, letters));
    const Vector<Width> otherFold = splat<Width>(foldOf(other, letters));
    const Vector<Width> firstWanted = splat<Width>(first | foldOf(first, letters));
    const Vector<Width> otherWanted = splat<Width>(other | foldOf(other, letters));
    const auto candidatesAt = [&](std::size_t at) {
        return asBytes<Width>((load<Width>(p + at) | firstFold) == firstWanted)
            & asBytes<Width>((load<Width>(p + at + probe) | otherFold) == otherWanted);
    };
    // Whether the places from i on fill this many vectors.
    const auto fits = [&](std::size_t i, std::size_t vectors) { return i <= last && last - i >= vectors * Width - 1; };

    std::size_t i = from;
    for (int n = 0; n < 4 && fits(i, 1); ++n, i += Width)
        if (const Vector<Width> candidates = candidatesAt(i); any<Width>(candidates))
            if (const std::size_t place = confirmed<Width>(p, i, candidates, literal, letters);
                place != std::string_view::npos)
                return place;
    for (; fits(i, 4); i += 4 * Width) {
        const Vector<Width> candidates[4]
            = {candidatesAt(i), candidatesAt(i + Width), candidatesAt(i + 2 * Width), candidatesAt(i + 3 * Width)};
        if (!any<Width>(candidates[0] | candidates[1] | candidates[2] | candidates[3]))
            continue;
        for (std::size_t k = 0; k < 4; ++k)
            if (const std::size_t place = confirmed<Width>(p, i + k * Width, candidates[k], literal, letters);
                place != std::string_view::npos)
                return place;
    }
    for (; i <= last; ++i)
        if (occursAt(p + i, literal, letters))
            return i;
    return std::string_view::npos;
}

BYTEVECTOR_AVX2 std::size_t searchWide(
    std::string_view text, std::string_view literal, std::size_t from, LetterCase letters)
{
    return search<32>(text, literal, from, letters);
}

std::size_t searchNarrow(std::string_view text, std::string_view literal, std::size_t from, LetterCase letters)
{
    return search<16>(text, literal, from, letters);
}

} // namespace

std::size_t findLiteral(std::string_view text, std::string_view literal, std::size_t from, LetterCase letters)
{
    if (from > text.size() || literal.size() > text.size() - from)
        return std::string_view::npos;
    if (literal.empty())
        return from;
    return useAvx2() ? searchWide(text, literal, from, letters) : searchNarrow(text, literal, from, letters);
}
