#include "literal.h"

#include "bytevector.h"

#include <cstring>

namespace {

using namespace bytevector;

bool occursAt(const unsigned char* at, std::string_view literal)
{
    return std::memcmp(at, literal.data(), literal.size()) == 0;
}

// The first place among the candidates marked in a vector, from at on, where
// the literal occurs, or npos.
template <std::size_t Width>
[[gnu::always_inline]] inline std::size_t confirmed(
    const unsigned char* p, std::size_t at, Vector<Width> candidates, std::string_view literal)
{
    const std::size_t place
        = firstPlace<Width>(candidates, [&](std::size_t k) { return occursAt(p + at + k, literal); });
    return place < Width ? at + place : std::string_view::npos;
}

// The candidates among the Width places from at on.
template <std::size_t Width>
[[gnu::always_inline]] inline Vector<Width> candidatesAt(
    const unsigned char* at, std::size_t probe, Vector<Width> first, Vector<Width> other)
{
    return asBytes<Width>(load<Width>(at) == first) & asBytes<Width>(load<Width>(at + probe) == other);
}

// A place is a candidate where the literal's first byte is and, as far on,
// its probe byte: the last one unlike the first, so that a run of the first
// byte is no candidate. Four vectors of places are looked at together, and a
// candidate is confirmed byte for byte.
template <std::size_t Width>
[[gnu::always_inline]] inline std::size_t search(std::string_view text, std::string_view literal, std::size_t from)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // The last place where the literal fits.
    const std::size_t last = text.size() - literal.size();
    std::size_t probe = literal.size() - 1;
    while (probe > 0 && literal[probe] == literal[0])
        --probe;
    const Vector<Width> first = splat<Width>(static_cast<unsigned char>(literal[0]));
    const Vector<Width> other = splat<Width>(static_cast<unsigned char>(literal[probe]));

    constexpr std::size_t kStep = 4 * Width;
    std::size_t i = from;
    for (; i <= last && last - i >= kStep - 1; i += kStep) {
        Vector<Width> candidates[4];
        for (std::size_t k = 0; k < 4; ++k)
            candidates[k] = candidatesAt<Width>(p + i + k * Width, probe, first, other);
        if (!any<Width>(candidates[0] | candidates[1] | candidates[2] | candidates[3]))
            continue;
        for (std::size_t k = 0; k < 4; ++k)
            if (const std::size_t place = confirmed<Width>(p, i + k * Width, candidates[k], literal);
                place != std::string_view::npos)
                return place;
    }
    for (; i <= last; ++i)
        if (occursAt(p + i, literal))
            return i;
    return std::string_view::npos;
}

BYTEVECTOR_AVX2 std::size_t searchWide(std::string_view text, std::string_view literal, std::size_t from)
{
    return search<32>(text, literal, from);
}

std::size_t searchNarrow(std::string_view text, std::string_view literal, std::size_t from)
{
    return search<16>(text, literal, from);
}

} // namespace

std::size_t findLiteral(std::string_view text, std::string_view literal, std::size_t from)
{
    if (from > text.size() || literal.size() > text.size() - from)
        return std::string_view::npos;
    if (literal.empty())
        return from;
    return useAvx2() ? searchWide(text, literal, from) : searchNarrow(text, literal, from);
}
