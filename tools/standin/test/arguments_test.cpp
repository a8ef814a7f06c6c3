/*
 * Checks which argument lists parseArguments turns into a database path and a port, and which it
 * answers with std::invalid_argument.
 */
#include "arguments.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

using namespace standin;

using Given = std::vector<std::string_view>;

TEST(ParseArguments, TakesTheDatabaseAndAnOptionalPortInEitherOrder)
{
    Arguments parsed = parseArguments(Given{"--db", "a.db"});
    EXPECT_EQ(parsed.database, "a.db");
    EXPECT_EQ(parsed.port, kDefaultPort);
    // Port 0 and port 65535 are the two ends of the accepted range; -1 and 65536, just outside it,
    // are among the refused cases below.
    parsed = parseArguments(Given{"--port", "0", "--db", "b.db"});
    EXPECT_EQ(parsed.database, "b.db");
    EXPECT_EQ(parsed.port, 0);
    EXPECT_EQ(parseArguments(Given{"--db", "c.db", "--port", "65535"}).port, 65535);
}

TEST(ParseArguments, RefusesAnythingElse)
{
    // Each list has one thing wrong, such as a missing, empty or repeated value, so that a failure
    // points at a single rule.
    const Given refused[] = {
        {},
        {"--port", "8642"},
        {"--db"},
        {"--db", ""},
        {"--db", "a.db", "--db", "b.db"},
        {"--db", "a.db", "--port"},
        {"--db", "a.db", "--port", "65536"},
        {"--db", "a.db", "--port", "-1"},
        {"--db", "a.db", "--port", "80x"},
        {"--db", "a.db", "--port", "8642", "--port", "8643"},
        {"--db", "a.db", "extra"},
        {"--database", "a.db"},
        {"--db=a.db"},
    };
    for (const Given& given : refused)
        EXPECT_THROW(parseArguments(given), std::invalid_argument) << testing::PrintToString(given);
}

} // namespace
