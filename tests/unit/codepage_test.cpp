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

INSTANTIATE_TEST_SUITE_P(Texts, FromUtf8,
    testing::Values(ConversionCase{"Ascii", "keyword a&b", "keyword a&b"},
        ConversionCase{"Chinese", "网址", "\xCD\xF8\xD6\xB7"},
        ConversionCase{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)},
        ConversionCase{"CharacterTheCodePageLacks", "a\xE2\x82\xA9z", "a?z"},
        ConversionCase{"FourByteCharacter", "\xF0\x9F\x98\x80", "?"},
        ConversionCase{"MalformedLeadByte", "a\xFFz", "a?z"}, ConversionCase{"TruncatedAtEnd", "a\xE7\xBD", "a?"},
        ConversionCase{"TruncatedBeforeAscii", "\xE7\xBDz", "?z"}, ConversionCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

class ToUtf8 : public testing::TestWithParam<ConversionCase> {};

TEST_P(ToUtf8, ConvertsFromCodePage936)
{
    EXPECT_EQ(cp936::toUtf8(GetParam().cp936), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, ToUtf8,
    testing::Values(ConversionCase{"Ascii", "plain", "plain"}, ConversionCase{"Chinese", "网址", "\xCD\xF8\xD6\xB7"},
        ConversionCase{"FullWidthBlank", "\xE3\x80\x80", "\xA1\xA1"},
        ConversionCase{"EuroSign", "\xE2\x82\xAC", "\x80"}, ConversionCase{"LoneLeadByteAtEnd", "a?", "a\xCD"},
        ConversionCase{"InvalidByte", "a?z", "a\xFFz"}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(Cp936, LongTextSurvivesBothWays)
{
    std::string text;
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

INSTANTIATE_TEST_SUITE_P(Texts, LastCharacter,
    testing::Values(LastCharacterCase{"Empty", "", ""}, LastCharacterCase{"Ascii", "ab", "b"},
        LastCharacterCase{"DoubleByte", "a\xCD\xF8", "\xCD\xF8"},
        // 0xD6 here is the trail byte of the first pair, not a lead byte.
        LastCharacterCase{"TrailByteLooksLikeLead", "\xCD\xD6z", "z"},
        LastCharacterCase{"PairWhoseTrailIsFullStopCode", "\xCD\x2E", "\xCD\x2E"},
        LastCharacterCase{"LoneLeadByte", "a\xCD", "\xCD"}),
    [](const testing::TestParamInfo<LastCharacterCase>& info) { return std::string(info.param.name); });

} // namespace
