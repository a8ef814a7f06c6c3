/*
 * Checks that StringList keeps insertion order and repeats, that clear() empties it, and that
 * reading outside 0 to count() - 1 raises an error naming the index.
 */
#include "errors.h"
#include "stringlist.h"

#include <gtest/gtest.h>

namespace {

TEST(StringList, KeepsOrderAndDuplicates)
{
    StringList list;
    list.add("b");
    list.add("a");
    list.add("b");
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list[0], "b");
    EXPECT_EQ(list[1], "a");
    EXPECT_EQ(list[2], "b");
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

TEST(StringList, ReadingOutsideRaisesWithTheIndex)
{
    StringList list;
    list.add("only");
    // With one item in the list, 1 is the first index past the end.
    for (const int index : {1, 7, -1}) {
        try {
            (void)list[index];
            ADD_FAILURE() << "no error for index " << index;
        } catch (const EStringListError& error) {
            EXPECT_EQ(error.message(), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

} // namespace
