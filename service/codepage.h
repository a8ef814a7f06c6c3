#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Code page 936 (Simplified Chinese), the code page of all text inside the program.
// A character is one byte, or two when the first is a lead byte.
namespace cp936 {

constexpr bool isLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

constexpr bool isTrailByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// The length in bytes of the character a text starts with: two for a lead byte
// followed by a trail byte, else one; 0 for an empty text.
std::size_t characterLength(std::string_view text);

// The last character of a text, found by stepping over whole characters from its
// start; empty for an empty text.
std::string_view lastCharacter(std::string_view text);

// Whether a text is well-formed UTF-8 of characters up to U+FFFF: no stray or
// missing continuation bytes, no overlong forms, no encoded surrogates and no
// four-byte sequences.
bool isBmpUtf8(std::string_view text);

// UTF-8 to code page 936. A character the code page lacks, and every malformed or
// truncated sequence, becomes "?".
std::string fromUtf8(std::string_view utf8);

// Code page 936 to UTF-8. A byte or pair that is no character becomes "?".
std::string toUtf8(std::string_view text);

} // namespace cp936
