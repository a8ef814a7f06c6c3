/*
 * Tests the text rules below the store and the service: strict UTF-8 decoding, conversion to and
 * from code page 936, and which texts a track may hold. The decoder comes first because the track
 * rules depend on it.
 */
#include "encoding.h"
#include "validation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace standin;
using namespace std::string_literals;

TEST(DecodeUtf8, TakesWellFormedTextOnly)
{
    EXPECT_EQ(decodeUtf8(""), std::u32string());
    EXPECT_EQ(decodeUtf8("a\xE4\xB8\xAD"), U"a中");
    EXPECT_EQ(decodeUtf8("\xF0\x9F\x98\x80"), U"\U0001F600");
    EXPECT_EQ(decodeUtf8("\xF4\x8F\xBF\xBF"), U"\U0010FFFF");
    // The suffix keeps the zero character; a plain literal would arrive as empty text.
    EXPECT_EQ(decodeUtf8("\0"s), U"\0"s);

    // In turn: stray continuation bytes, a sequence cut short or broken by a letter, forms longer
    // than the character needs, surrogates, a value above U+10FFFF, a five-byte form and a byte
    // UTF-8 never uses.
    const char* malformed[] = {
        "\x80",
        "a\xBF",
        "\xE4\xB8",
        "\xE4\x41\xAD",
        "\xC0\x80",
        "\xC1\xBF",
        "\xE0\x80\x80",
        "\xF0\x80\x80\x80",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xFF",
    };
    for (const char* text : malformed)
        EXPECT_FALSE(isUtf8(text)) << testing::PrintToString(std::string(text));
}

TEST(CodePage, ConvertsBothWaysAndRefusesWhatItCannotCarry)
{
    EXPECT_EQ(cp936ToUtf8("a\xD6\xD0\xCE\xC4"), "a中文");
    EXPECT_EQ(utf8ToCp936("a中文"), "a\xD6\xD0\xCE\xC4");
    EXPECT_EQ(cp936ToUtf8(""), "");
    // A lead byte without its trail byte, and a byte that is no character.
    EXPECT_EQ(cp936ToUtf8("a\xD6"), std::nullopt);
    EXPECT_EQ(cp936ToUtf8("\xFF"), std::nullopt);
    // Well-formed UTF-8, but a character the code page lacks; the next text is not UTF-8 at all.
    EXPECT_EQ(utf8ToCp936("\xF0\x9F\x98\x80"), std::nullopt);
    EXPECT_EQ(utf8ToCp936("\xFF"), std::nullopt);
}

TEST(TrackTexts, RefuseWhatTheListReplyOrAResultEntryCannotCarry)
{
    // The website's rule is the stricter one: the last four texts pass as keywords only, and none
    // passes as a website alone.
    const struct {
        std::string text;
        bool keyword;
        bool website;
    } cases[] = {
        {"网址导航", true, true},
        {"example.com", true, true},
        {"shop-1.example.cn/path?x=1", true, true},
        {"", false, false},
        {"a|b", false, false},
        {"a'b", false, false},
        {"a\"b", false, false},
        {"a\rb", false, false},
        {"a\nb", false, false},
        {"a\0b"s, false, false},
        {"a\tb", false, false},
        {"a\x7F", false, false},
        // U+0085, a control character of the C1 range.
        {"a\xC2\x85", false, false},
        // Beyond U+FFFF: the client's list reader takes none.
        {"a\xF0\x9F\x98\x80", false, false},
        {"a\xFF", false, false},
        {"a b", true, false},
        {"a<b", true, false},
        {"a>b", true, false},
        {"a&b", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceptableKeyword(c.text), c.keyword) << testing::PrintToString(c.text);
        EXPECT_EQ(acceptableWebsite(c.text), c.website) << testing::PrintToString(c.text);
    }
}

} // namespace
