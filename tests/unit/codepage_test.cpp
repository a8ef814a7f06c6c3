/*
 * Checks the conversions between UTF-8 and code page 936 and the search for a text's last
 * character, with a table of named cases for each. Both directions share one case type, whose two
 * texts swap the roles of input and expected result.
 */
#include "casename.h"
#include "codepage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ConversionCase {
    const char* name;
    std::string utf8;
    std::string cp936;

    // gtest names the case instead of dumping its bytes.
    friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
};

class FromUtf8 : public testing::TestWithParam<ConversionCase> {};

TEST_P(FromUtf8, ConvertsToCodePage936)
{
    EXPECT_EQ(cp936::fromUtf8(GetParam().utf8), GetParam().cp936);
}

// One question mark replaces a whole cut-off sequence: E7 BD before z gives "?z", with the z kept.
// A well-formed character that the code page lacks gives one too, whatever its length in bytes.
// The explicit length 3 keeps the NUL, at which a plain literal would end.
const ConversionCase kFromUtf8Cases[] = {
    {"Ascii", "keyword a&b", "keyword a&b"},
    {"Chinese", "网址", "\xCD\xF8\xD6\xB7"},
    {"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"CharacterTheCodePageLacks", "a\xE2\x82\xA9z", "a?z"},
    {"FourByteCharacter", "\xF0\x9F\x98\x80", "?"},
    {"MalformedLeadByte", "a\xFFz", "a?z"},
    {"TruncatedAtEnd", "a\xE7\xBD", "a?"},
    {"TruncatedBeforeAscii", "\xE7\xBDz", "?z"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, FromUtf8, testing::ValuesIn(kFromUtf8Cases), CaseName());

class ToUtf8 : public testing::TestWithParam<ConversionCase> {};

TEST_P(ToUtf8, ConvertsFromCodePage936)
{
    EXPECT_EQ(cp936::toUtf8(GetParam().cp936), GetParam().utf8);
}

// These losses have no way back, so such rows stand in this table alone: CD without a trail byte
// and the byte FF each give "?".
const ConversionCase kToUtf8Cases[] = {
    {"Ascii", "plain", "plain"},
    {"Chinese", "网址", "\xCD\xF8\xD6\xB7"},
    {"FullWidthBlank", "\xE3\x80\x80", "\xA1\xA1"},
    {"EuroSign", "\xE2\x82\xAC", "\x80"},
    {"LoneLeadByteAtEnd", "a?", "a\xCD"},
    {"InvalidByte", "a?z", "a\xFFz"},
};

INSTANTIATE_TEST_SUITE_P(Texts, ToUtf8, testing::ValuesIn(kToUtf8Cases), CaseName());

TEST(Cp936, LongTextSurvivesBothWays)
{
    std::string text;
    // 20,000 rounds of 5 bytes make 100,000 bytes, so neither direction may cut a text off at a
    // smaller size.
    for (int i = 0; i < 20000; ++i)
        text += "\xCD\xF8\xD6\xB7|";
    EXPECT_EQ(cp936::fromUtf8(cp936::toUtf8(text)), text);
}

struct LastCharacterCase {
    const char* name;
    std::string text;
    std::string last;

    // gtest names the case instead of dumping its bytes.
    friend void PrintTo(const LastCharacterCase& c, std::ostream* os) { *os << c.name; }
};

class LastCharacter : public testing::TestWithParam<LastCharacterCase> {};

TEST_P(LastCharacter, StepsOverWholeCharacters)
{
    EXPECT_EQ(cp936::lastCharacter(GetParam().text), GetParam().last);
}

// CD 2E is one character although 2E alone is the ASCII full stop. A lead byte with nothing after
// it is returned by itself.
const LastCharacterCase kLastCharacterCases[] = {
    {"Empty", "", ""},
    {"Ascii", "ab", "b"},
    {"DoubleByte", "a\xCD\xF8", "\xCD\xF8"},
    // 0xD6 here is the trail byte of the first pair, not a lead byte.
    {"TrailByteLooksLikeLead", "\xCD\xD6z", "z"},
    {"PairWhoseTrailIsFullStopCode", "\xCD\x2E", "\xCD\x2E"},
    {"LoneLeadByte", "a\xCD", "\xCD"},
};

INSTANTIATE_TEST_SUITE_P(Texts, LastCharacter, testing::ValuesIn(kLastCharacterCases), CaseName());

} // namespace
