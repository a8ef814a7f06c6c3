/*
 * Checks how text is read as a signed 32-bit integer, in decimal or in hex with several prefixes.
 * A table of spellings runs through readInteger, which answers with an empty optional for text it
 * refuses; toInteger is checked for raising an error that quotes the refused text.
 */
#include "casename.h"
#include "errors.h"
#include "integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace {

struct IntegerCase {
    const char* name;
    const char* text;
    // Empty when the text must be refused, which keeps a refusal apart from the number 0.
    std::optional<std::int32_t> value;

    friend void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name << " \"" << c.text << '"'; }
};

class ReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadInteger, TakesOnlyWholeNumbersWithin32Bits)
{
    EXPECT_EQ(readInteger(GetParam().text), GetParam().value);
}

// Hex digits give a 32-bit pattern that is then read as signed: $FFFFFFFF is -1, and a minus
// before it gives 1. Decimal does not wrap, so 2147483648 is refused. Leading zeros do not count
// towards the width: $000000010 has nine digits and is still 16. Only blanks before the sign are
// skipped, not tabs or trailing blanks.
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
};

INSTANTIATE_TEST_SUITE_P(Rule, ReadInteger, testing::ValuesIn(kIntegerCases), CaseName());

TEST(ToInteger, GivesTheNumberOrRaisesNamingTheText)
{
    EXPECT_EQ(toInteger(" -0x10"), -16);
    // The last text is a double-byte character, which the message must repeat byte for byte.
    for (const char* text : {"x", "", "7 ", "\xD5\xC5"}) {
        try {
            toInteger(text);
            ADD_FAILURE() << "no error for \"" << text << '"';
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.message(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

} // namespace
