/*
 * Checks how a form body becomes typed values: percent escapes first, then whole fields, the
 * content type, plain decimals, and last the readers that take one named field from a parsed form.
 * Bad input raises a Refusal, which refusalOf turns into its reason so that a table of cases can
 * be checked in one loop. Only parseDecimal is different, answering nullopt and leaving the
 * refusal to its caller.
 */
#include "form.h"
#include "reply.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using namespace standin;
using namespace std::string_literals;

// The reason a call was refused with, or nothing when it went through; any
// status but 400 fails the test.
std::optional<std::string> refusalOf(const std::function<void()>& call)
{
    // Only Refusal is caught; another exception type escapes and fails the test. A wrong status is
    // recorded, but the reason is still returned.
    try {
        call();
    } catch (const Refusal& refusal) {
        EXPECT_EQ(refusal.status(), kBadRequest) << refusal.what();
        return refusal.what();
    }
    return std::nullopt;
}

TEST(PercentDecode, DecodesEscapesInEitherCaseAndKeepsEverythingElse)
{
    // A plus stays a plus and does not become a space. The expected zero byte needs the s literal,
    // as a plain C string would end before it. Bytes that are not UTF-8 pass through, since
    // decoding does not judge the encoding.
    const struct {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"", ""},
        {"plain-text_1.~", "plain-text_1.~"},
        {"%41%62", "Ab"},
        {"%e4%B8%ad", "\xE4\xB8\xAD"},
        {"a+b", "a+b"},
        {"a%20b", "a b"},
        {"%00", "\0"s},
        {"%25", "%"},
        {"\xD6\xD0", "\xD6\xD0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentDecode(c.text), c.decoded) << c.text;
}

TEST(PercentDecode, RefusesAPercentWithoutTwoHexDigits)
{
    // In "%%41" the first percent is followed by "%4", so it is refused rather than skipped. "% 1"
    // catches a number parser that tolerates leading spaces.
    for (const std::string text : {"%", "a%", "%4", "a%2", "%G1", "%4g", "%%41", "% 1"})
        EXPECT_TRUE(refusalOf([&] { percentDecode(text); })) << text;
}

TEST(ParseForm, ReadsDecodedFieldsAndSkipsEmptyItems)
{
    // A field splits at its first equals sign, so "d=x=y" has the value "x=y".
    const Form expected{{"a", "1"}, {"b", "中"}, {"c", ""}, {"d", "x=y"}, {"e f", "+"}};
    EXPECT_EQ(parseForm("a=1&b=%E4%B8%AD&c=&d=x=y&e%20f=+"), expected);
    EXPECT_EQ(parseForm("&&a=1&"), (Form{{"a", "1"}}));
    EXPECT_EQ(parseForm(""), Form());
}

TEST(ParseForm, RefusesMalformedRepeatedAndOversizedFields)
{
    // The limit itself is allowed: a value of exactly kMaxFieldSize bytes passes, one byte more is
    // refused below, and names have the same bound.
    const std::string longest(kMaxFieldSize, 'v');
    EXPECT_EQ(parseForm("k=" + longest).at("k"), longest);

    const std::string cases[] = {
        "a",
        "a=1&b",
        "=1",
        "%zz=1",
        "a=%zz",
        "a=1&a=2",
        // The same name once decoded.
        "a=1&%61=2",
        "k=" + longest + "v",
        std::string(kMaxFieldSize + 1, 'k') + "=1",
        // The bound is on the decoded value, not on its escapes.
        "k=" + std::string(kMaxFieldSize, 'v') + "%41",
    };
    for (const std::string& text : cases)
        EXPECT_TRUE(refusalOf([&] { parseForm(text); })) << text.substr(0, 40);
}

TEST(IsFormContentType, TakesTheFormTypeInAnyCaseWithParameters)
{
    // Only the part before the semicolon counts, with spaces trimmed and case ignored; the charset
    // is not looked at. The last case rules out a mere prefix match.
    EXPECT_TRUE(isFormContentType("application/x-www-form-urlencoded"));
    EXPECT_TRUE(isFormContentType("Application/X-WWW-Form-URLEncoded"));
    EXPECT_TRUE(isFormContentType("application/x-www-form-urlencoded; charset=UTF-8"));
    EXPECT_TRUE(isFormContentType(" application/x-www-form-urlencoded ;charset=gbk"));
    EXPECT_FALSE(isFormContentType(""));
    EXPECT_FALSE(isFormContentType("text/plain"));
    EXPECT_FALSE(isFormContentType("multipart/form-data; boundary=x"));
    EXPECT_FALSE(isFormContentType("application/x-www-form-urlencodedx"));
}

TEST(ParseDecimal, TakesThe32BitSignedRangeInPlainDecimalOnly)
{
    EXPECT_EQ(parseDecimal("0"), 0);
    EXPECT_EQ(parseDecimal("-1"), -1);
    EXPECT_EQ(parseDecimal("007"), 7);
    EXPECT_EQ(parseDecimal("2147483647"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, even with a minus
    // sign in front.
    EXPECT_EQ(parseDecimal("-2147483648"), -2147483647 - 1);
    for (const char* text : {"", "-", "+1", " 1", "1 ", "1e3", "0x10", "1.0", "2147483648", "-2147483649",
             "99999999999999999999", "\xEF\xBC\x91"})
        EXPECT_EQ(parseDecimal(text), std::nullopt) << text;
}

TEST(Fields, ReadEachFormAndNameTheFieldWhenRefused)
{
    // "cp" holds the code page 936 bytes of the same character that "utf8" holds in UTF-8. "lone"
    // ends in a lead byte with no second byte. "big" is 2 to the power 32, which would pass as 0
    // if it were cut to 32 bits.
    const Form form{{"n", "-12"}, {"word", "x"}, {"utf8", "\xE4\xB8\xAD"}, {"bad", "\xFF"}, {"cp", "\xD6\xD0"},
        {"lone", "a\x81"}, {"big", "4294967296"}};
    EXPECT_EQ(decimalField(form, "n"), -12);
    EXPECT_EQ(textField(form, "word"), "x");
    EXPECT_EQ(utf8Field(form, "utf8"), "中");
    EXPECT_EQ(codePageField(form, "cp"), "中");

    const struct {
        std::function<void()> call;
        std::string field;
    } refused[] = {
        {[&] { textField(form, "missing"); }, "missing"},
        {[&] { decimalField(form, "missing"); }, "missing"},
        {[&] { decimalField(form, "word"); }, "word"},
        {[&] { decimalField(form, "big"); }, "big"},
        {[&] { utf8Field(form, "bad"); }, "bad"},
        {[&] { codePageField(form, "lone"); }, "lone"},
        {[&] { codePageField(form, "bad"); }, "bad"},
    };
    // The reason must start with the field's name and a space. A call that was not refused gives
    // an empty text here and so fails the comparison.
    for (const auto& c : refused)
        EXPECT_EQ(refusalOf(c.call).value_or("").substr(0, c.field.size() + 1), c.field + " ") << c.field;
}

} // namespace
