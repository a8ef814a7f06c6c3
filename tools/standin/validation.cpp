/*
 * Decides which keywords and websites a track may hold, by decoding the text and testing each code
 * point, so that a byte inside a longer character is never mistaken for a separator.
 */
#include "validation.h"

#include "encoding.h"

#include <optional>
#include <string>

namespace standin {

namespace {

constexpr char32_t kLastBmpCodePoint = 0xFFFF;

bool isControl(char32_t c)
{
    // The second range takes in DEL and the C1 controls, U+0080 to U+009F.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool fitsTrackList(char32_t c)
{
    return !isControl(c) && c <= kLastBmpCodePoint && c != U'|' && c != U'\'' && c != U'"';
}

bool fitsResultEntry(char32_t c)
{
    return c != U'<' && c != U'>' && c != U'&' && c != U' ';
}

template <class Fits>
bool everyCodePoint(std::string_view text, Fits fits)
{
    const std::optional<std::u32string> codePoints = decodeUtf8(text);
    // Must come before the loop, which would accept empty text for want of anything to refuse.
    if (!codePoints || codePoints->empty())
        return false;
    for (const char32_t c : *codePoints)
        if (!fits(c))
            return false;
    return true;
}

} // namespace

bool acceptableKeyword(std::string_view text)
{
    return everyCodePoint(text, fitsTrackList);
}

bool acceptableWebsite(std::string_view text)
{
    // Both rules apply, so an acceptable website is also an acceptable keyword.
    return everyCodePoint(text, [](char32_t c) { return fitsTrackList(c) && fitsResultEntry(c); });
}

} // namespace standin
