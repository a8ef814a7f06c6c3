#include "checkvalue.h"
#include "userfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

TEST(CheckValue, WrapsTheProductAndTruncatesTheRemainder)
{
    if (userfile::kCheckMultiplier != 48271 || userfile::kCheckModulus != 2147483647)
        GTEST_SKIP() << "built with other check value constants";
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0},
        {1, 48271},
        {7, 337897},
        // The last id whose product still fits, and the first that wraps to a
        // negative product and so a negative check value.
        {44488, 2147480248},
        {44489, -2147438777},
        {100000, 532132704},
        {INT32_MAX, 2147435377},
        {-1, -48271},
        // The product wraps to the most negative number: its remainder is -1.
        {INT32_MIN, -1},
    };
    for (const auto& [uid, check] : cases)
        EXPECT_EQ(userfile::checkValue(uid), check) << "user id " << uid;
}

} // namespace
