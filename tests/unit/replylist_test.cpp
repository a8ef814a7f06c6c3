/*
 * Feeds readReplyList UTF-8 bodies and compares the resulting list, item by item and in order,
 * with code page 936 bytes. Each row of kSplitCases is one run of the parameterized test, and a
 * separate test covers a list that already holds an item. Together the rows fix three rules: bars,
 * CR and LF separate items, a quoted stretch suspends that, and a malformed body yields no items
 * at all.
 */
#include "casename.h"
#include "replylist.h"
#include "stringlist.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> itemsOf(const StringList& list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list.count(); ++i)
        items.push_back(list[i]);
    return items;
}

struct SplitCase {
    const char* name;
    // The body as it arrives: UTF-8.
    std::string body;
    // The items: code page 936.
    std::vector<std::string> items;

    // gtest finds this through the argument's type; without it a failing row would be printed as
    // raw bytes.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class ReadReplyList : public testing::TestWithParam<SplitCase> {};

TEST_P(ReadReplyList, SplitsTheBodyIntoItems)
{
    StringList list;
    readReplyList(GetParam().body, list);
    EXPECT_EQ(itemsOf(list), GetParam().items);
}

using Items = std::vector<std::string>;

// Rows with a NUL give the length, 7 for "a|b\0c|d", because a plain literal would end at the NUL.
// In "a'b|c'd|e" the first bar lies between two quotes and stays, while the second splits, which
// leaves "a'b|c'd" and "e".
const SplitCase kSplitCases[] = {
    {"Records", "2|11|site1|kw1|12|site2|kw2", Items{"2", "11", "site1", "kw1", "12", "site2", "kw2"}},
    {"CarriageReturnsAndLineFeeds", "2\r\n11\r\nsite1\nkw1\r", Items{"2", "11", "site1", "kw1"}},
    {"EmptyFieldsDropOut", "|2||11|\r\n|site1|", Items{"2", "11", "site1"}},
    {"OnlySeparators", "|\r\n||", Items{}},
    {"Empty", "", Items{}},
    {"BlanksStay", " 2 | site one |\t", Items{" 2 ", " site one ", "\t"}},
    {"Chinese", "网址|关键词", Items{"\xCD\xF8\xD6\xB7", "\xB9\xD8\xBC\xFC\xB4\xCA"}},
    {"CharacterTheCodePageLacks", "a\xE2\x82\xA9z|b", Items{"a?z", "b"}},
    // "亅" is 0x81 0x7C in the code page: its second byte is no separator.
    {"SecondByteLikeABar", "\xE4\xBA\x85|a\xE4\xBA\x85z", Items{"\x81\x7C", "a\x81\x7Cz"}},
    {"NulEndsTheText", std::string("a|b\0c|d", 7), Items{"a", "b"}},
    {"QuotedKeywordKeepsItsQuotes", "1|\"kw|x\"|z", Items{"1", "\"kw|x\"", "z"}},
    {"QuoteRunInsideAnItem", "a'b|c'd|e", Items{"a'b|c'd", "e"}},
    {"QuoteRunOverLineBreaks", "'a\r\nb'|c", Items{"'a\r\nb'", "c"}},
    {"OtherQuoteIsOrdinaryInARun", "'a\"b|c'|\"it's\"|d", Items{"'a\"b|c'", "\"it's\"", "d"}},
    {"UnclosedRunTakesTheRest", "1|it's|12|kw2\r\n", Items{"1", "it's|12|kw2\r\n"}},
    {"EmptyQuotePair", "''|x", Items{"''", "x"}},
    // A body that is not UTF-8 up to U+FFFF gives nothing, wherever the fault.
    {"MalformedByte", "2|11|\xFF|kw1", Items{}},
    {"StrayContinuation", "a\x80", Items{}},
    {"TruncatedAtTheEnd", "a|\xE7\xBD", Items{}},
    {"TruncatedBeforeASeparator", "\xE7\xBD|a", Items{}},
    {"FourByteCharacter", "a|\xF0\x9F\x98\x80", Items{}},
    {"Overlong", "a|\xC0\xBC", Items{}},
    {"OverlongThreeBytes", "a|\xE0\x81\xBC", Items{}},
    {"Surrogate", "a|\xED\xA0\x80", Items{}},
    {"MalformedAfterTheNul", std::string("a|b\0\xFF", 5), Items{}},
};

INSTANTIATE_TEST_SUITE_P(Bodies, ReadReplyList, testing::ValuesIn(kSplitCases), CaseName());

TEST(ReadReplyListAppends, KeepsTheItemsAlreadyInTheList)
{
    StringList list;
    list.add("first");
    readReplyList("a|b", list);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(itemsOf(list), (Items{"first", "a", "b"}));
}

} // namespace
