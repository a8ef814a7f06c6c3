#include "casename.h"
#include "errors.h"
#include "integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

struct IntegerCase {
    const char* name;
    std::string_view text;
    // Empty when the text must be refused, which keeps a refusal apart from the number 0.
    std::optional<std::int32_t> value;

    friend void PrintTo(const IntegerCase& c, std::ostream* os)
    {
        *os << c.name << ' ' << testing::PrintToString(std::string(c.text));
    }
};

class ReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadInteger, TakesOnlyWholeNumbersWithin32Bits)
{
    EXPECT_EQ(readInteger(GetParam().text), GetParam().value);
}

const IntegerCase kIntegerCases[] = {
    {"Decimal", "42", 42},
    {"Zero", "0", 0},
    {"LeadingZeros", "000017", 17},
    {"LargestDecimal", "2147483647", INT32_MAX},
    {"SmallestDecimal", "-2147483648", INT32_MIN},
    {"DecimalAboveTheRange", "2147483648", std::nullopt},
    {"DecimalBelowTheRange", "-2147483649", std::nullopt},
    {"ManyDigitsOverflow", "99999999999999999999", std::nullopt},
    {"LeadingBlanksAndPlus", " +7", 7},
    {"BlanksThenMinus", "  -12", -12},
    {"TrailingBlank", "7 ", std::nullopt},
    {"BlankAfterSign", "- 7", std::nullopt},
    {"TabIsNoBlank", "\t7", std::nullopt},
    {"Empty", "", std::nullopt},
    {"BlanksAlone", "   ", std::nullopt},
    {"SignAlone", "-", std::nullopt},
    {"Letters", "abc", std::nullopt},
    {"DigitsThenLetter", "12a", std::nullopt},
    {"DecimalPoint", "1.5", std::nullopt},
    {"DollarHex", "$1F", 31},
    {"LowerXHex", "x1f", 31},
    {"UpperXHex", "X1F", 31},
    {"ZeroXHex", "0x7fffffff", INT32_MAX},
    {"ZeroUpperXHex", "0XaBcD", 0xABCD},
    {"HexAllOnesIsMinusOne", "$FFFFFFFF", -1},
    {"HexHighBitIsNegative", "$80000000", INT32_MIN},
    {"HexWiderThan32Bits", "$100000000", std::nullopt},
    {"HexLeadingZerosWithin32Bits", "$000000010", 16},
    {"NegatedHex", "-$10", -16},
    {"NegatedAllOnes", "-$FFFFFFFF", 1},
    {"PlusHex", "+0x10", 16},
    {"ZeroXAlone", "0x", std::nullopt},
    {"DollarAlone", "$", std::nullopt},
    {"HexWithNonDigit", "$1G", std::nullopt},
    {"HexTrailingBlank", "$10 ", std::nullopt},
    {"SignInsideHex", "$-10", std::nullopt},
    {"DoublePrefix", "0x$10", std::nullopt},
    // A NUL ends the text ("\000" is one).
    {"NulEndsTheText", "42\000xyz"sv, 42},
    {"NulFirst", "\00042"sv, std::nullopt},
    {"NulEndsHex", "-0x10\000 1"sv, -16},
    {"DigitsAfterNulUnread", "2147483647\0009"sv, INT32_MAX},
    {"NulAfterSign", " -\0005"sv, std::nullopt},
    {"NulAfterHexPrefix", "$\0001F"sv, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rule, ReadInteger, testing::ValuesIn(kIntegerCases), CaseName());

TEST(ToInteger, GivesTheNumberOrRaisesNamingTheText)
{
    EXPECT_EQ(toInteger(" -0x10"), -16);
    EXPECT_EQ(toInteger("42\000xyz"sv), 42);
    struct Refused {
        std::string_view text;
        std::string shown;
    };
    const Refused refused[]
        = {{"x", "x"}, {"", ""}, {"7 ", "7 "}, {"\xD5\xC5", "\xD5\xC5"}, {"x\00042"sv, "x"}, {"\00042"sv, ""}};
    for (const Refused& r : refused) {
        try {
            toInteger(r.text);
            ADD_FAILURE() << "no error for " << testing::PrintToString(std::string(r.text));
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.message(), "'" + r.shown + "' is not a valid integer value");
        }
    }
}

} // namespace
