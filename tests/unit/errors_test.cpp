#include "casename.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct FullStopCase {
    const char* name;
    std::string message;
    std::string shown;

    // gtest names the case instead of dumping its bytes.
    friend void PrintTo(const FullStopCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorBoxText : public testing::TestWithParam<FullStopCase> {};

TEST_P(ErrorBoxText, AppendsAFullStopAfterACharacterPastTheFullStop)
{
    EXPECT_EQ(errorBoxText(GetParam().message), GetParam().shown);
}

// Chinese text is code page 936: "网址" is CD F8 D6 B7.
const FullStopCase kErrorBoxTextCases[] = {
    {"Letter", "Not Found", "Not Found."},
    {"Digit", "Error #10061", "Error #10061."},
    {"Chinese", "\xCD\xF8\xD6\xB7", "\xCD\xF8\xD6\xB7."},
    // A trail byte may be as low as 0x40; the pair still counts as one character.
    {"DoubleByteWithLowTrail", "\x81\x40", "\x81\x40."},
    {"ClosingParenthesis", "List index out of bounds (3)", "List index out of bounds (3)"},
    {"FullStop", "Done.", "Done."},
    {"Hyphen", "a -", "a -"},
    {"Blank", "trailing ", "trailing "},
    {"Slash", "a/", "a/."},
    {"Empty", "", ""},
    {"QuoteOfEmptyReply", "'' is not a valid integer value", "'' is not a valid integer value."},
};

INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxText, testing::ValuesIn(kErrorBoxTextCases), CaseName());

TEST(Exception, KindsShareTheMessage)
{
    const EHttpException error("HTTP component is busy");
    const Exception& base = error;
    EXPECT_EQ(base.message(), "HTTP component is busy");
    EXPECT_STREQ(base.what(), "HTTP component is busy");
}

} // namespace
