#include "casename.h"
#include "endpoints.h"
#include "errors.h"
#include "memo.h"
#include "rankcheck.h"
#include "regexpr.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using namespace std::string_literals;

struct LoadCase {
    const char* name;
    std::string bytes;
    std::string text;

    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class MemoLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(MemoLoad, TakesTheBytesWithEveryLineBreakAsCrLf)
{
    Memo memo;
    memo.setText("old");
    memo.loadFromStream(GetParam().bytes);
    EXPECT_EQ(memo.text(), GetParam().text);

    // Taking a stream's bytes gives the same text and leaves the stream empty.
    Memo taking;
    taking.setText("old");
    std::string stream = GetParam().bytes;
    taking.takeFromStream(std::move(stream));
    EXPECT_EQ(taking.text(), GetParam().text);
    EXPECT_TRUE(stream.empty());
}

// Every kind of line break and a NUL, at every place across the blocks that the
// bytes are looked at together in.
TEST(MemoLoad, FindsEachBreakAndNulWhereverItIs)
{
    const std::pair<std::string, std::string> marks[]
        = {{"\n", "\r\n"}, {"\r", "\r\n"}, {"\r\n", "\r\n"}, {"\n\r", "\r\n\r\n"}, {"\r\r\n", "\r\n\r\n"}};
    for (std::size_t place = 0; place < 200; ++place) {
        const std::string before(place, 'a');
        const std::string after(200 - place, 'b');
        for (const auto& [mark, loaded] : marks) {
            Memo memo;
            memo.loadFromStream(before + mark + after + "\r\n");
            EXPECT_EQ(memo.text(), before + loaded + after + "\r\n") << place;
        }
        Memo memo;
        memo.loadFromStream(before + '\0' + "\n" + after);
        EXPECT_EQ(memo.text(), before) << place;
        memo.loadFromStream(before + "\r\n" + '\0' + "\n" + after);
        EXPECT_EQ(memo.text(), before + "\r\n") << place;
    }
}

// CR LF is taken as one break, and a CR or LF on its own becomes a pair. "\n\r\n\r" is thus LF, CR
// LF, CR: three breaks. The s suffix is needed where a NUL is embedded, since a plain literal
// would be cut at the NUL when converted to std::string.
const LoadCase kLoadCases[] = {
    {"Plain", "<p>a b</p>", "<p>a b</p>"},
    {"Empty", "", ""},
    {"CrLfStaysOneBreak", "a\r\nb\r\n", "a\r\nb\r\n"},
    {"LoneLf", "a\nb\n", "a\r\nb\r\n"},
    {"LoneCr", "a\rb\r", "a\r\nb\r\n"},
    {"LfCrIsTwoBreaks", "a\n\rb", "a\r\n\r\nb"},
    {"CrCrLf", "a\r\r\nb", "a\r\n\r\nb"},
    {"OnlyBreaks", "\n\r\n\r", "\r\n\r\n\r\n"},
    // "啊" is B0 A1; a lead byte before a line break is a character of its own.
    {"DoubleByteCharacters", "\xB0\xA1\n\xB0\n", "\xB0\xA1\r\n\xB0\r\n"},
    {"NulEndsTheText", "ab\0c\nd"s, "ab"},
    {"NulFirst", "\0abc"s, ""},
};

INSTANTIATE_TEST_SUITE_P(Pages, MemoLoad, testing::ValuesIn(kLoadCases), CaseName());

struct CapacityCase {
    const char* name;
    std::string bytes;
    bool takes;

    friend void PrintTo(const CapacityCase& c, std::ostream* os) { *os << c.name; }
};

class MemoCapacity : public testing::TestWithParam<CapacityCase> {};

TEST_P(MemoCapacity, RefusesTextBeyondIt)
{
    Memo memo;
    memo.setText("old");
    if (GetParam().takes) {
        memo.loadFromStream(GetParam().bytes);
        EXPECT_LE(memo.text().size(), Memo::kCapacity);
        return;
    }
    try {
        memo.loadFromStream(GetParam().bytes);
        FAIL() << "loaded";
    } catch (const EInvalidOperation& error) {
        EXPECT_EQ(error.message(), "Text exceeds memo capacity");
    }
    EXPECT_EQ(memo.text(), "old");
    EXPECT_THROW(memo.takeFromStream(std::string(GetParam().bytes)), EInvalidOperation);
    EXPECT_EQ(memo.text(), "old");
}

// The limit applies to the text after line breaks are converted: kCapacity - 1 letters and a lone
// LF make kCapacity + 1 bytes and are refused. Bytes after a NUL are not part of the text, so they
// do not count.
const CapacityCase kCapacityCases[] = {
    {"Full", std::string(Memo::kCapacity, 'x'), true},
    {"OneByteMore", std::string(Memo::kCapacity + 1, 'x'), false},
    {"FullWithCrLfs", std::string(Memo::kCapacity - 2, 'x') + "\r\n", true},
    // Each lone LF takes two bytes of text.
    {"LineBreaksBeyondIt", std::string(Memo::kCapacity - 1, 'x') + "\n", false},
    {"HalfOfLoneBreaks", std::string(Memo::kCapacity / 2 + 1, '\n'), false},
    {"BeyondItAfterANul", std::string(Memo::kCapacity, 'x') + '\0' + "more", true},
};

INSTANTIATE_TEST_SUITE_P(Sizes, MemoCapacity, testing::ValuesIn(kCapacityCases), CaseName());

struct DeleteCase {
    const char* name;
    std::string text;
    std::string kept;

    friend void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }
};

class DeleteBlockquotes : public testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteBlockquotes, DeletesEachUpToTheNearestClosingTag)
{
    std::string text = GetParam().text;
    deleteBlockquotes(text);
    EXPECT_EQ(text, GetParam().kept);
}

const DeleteCase kDeleteCases[] = {
    {"None", "a<b>c</b>", "a<b>c</b>"},
    {"One", "a<blockquote>b</blockquote>c", "ac"},
    {"TwoInOrder", "1<blockquote>2</blockquote>3<blockquote>4</blockquote>5", "135"},
    {"AcrossLines", "a<blockquote>\r\nb\r\n</blockquote>\r\nc", "a\r\nc"},
    {"Empty", "<blockquote></blockquote>", ""},
    {"CapitalTagsStay", "<BLOCKQUOTE>b</BLOCKQUOTE>", "<BLOCKQUOTE>b</BLOCKQUOTE>"},
    {"CapitalClosingTagIsNoEnd", "<blockquote>b</Blockquote>c</blockquote>d", "d"},
    {"AttributesStay", "<blockquote class=q>b</blockquote>", "<blockquote class=q>b</blockquote>"},
    {"UnclosedStays", "a<blockquote>b<blockquote>c", "a<blockquote>b<blockquote>c"},
    {"ClosedThenUnclosed", "a<blockquote>b</blockquote>c<blockquote>d", "ac<blockquote>d"},
    {"ClosingBeforeOpening", "a</blockquote>b<blockquote>c", "a</blockquote>b<blockquote>c"},
    // The outer element ends at the first closing tag: the rest of it stays.
    {"Nested", "a<blockquote>b<blockquote>c</blockquote>d</blockquote>e", "ad</blockquote>e"},
    {"DoubleByteText", "\xB0\xA1<blockquote>\xB0\xA1</blockquote>\xB0\xA1", "\xB0\xA1\xB0\xA1"},
    {"NearMissBeforeAnOpening", "<blockquote<blockquote>a</blockquote>", "<blockquote"},
    {"ClosingWithoutItsFirstByte", "<blockquote>a/blockquote>b</blockquote>c", "c"},
};

INSTANTIATE_TEST_SUITE_P(Texts, DeleteBlockquotes, testing::ValuesIn(kDeleteCases), CaseName());

// A blockquote at every place across the blocks of a long text that the tags
// are searched for in, and a closing tag that a long text holds off.
TEST(DeleteBlockquotes, FindsTheTagsWhereverTheyAre)
{
    for (std::size_t place = 0; place < 300; ++place) {
        const std::string before(place, '<');
        const std::string after(300 - place, '>');
        std::string text = before + "<blockquote>" + std::string(place, 'x') + "</blockquote>" + after;
        deleteBlockquotes(text);
        EXPECT_EQ(text, before + after) << place;
        text = before + "<blockquote>" + after;
        deleteBlockquotes(text);
        EXPECT_EQ(text, before + "<blockquote>" + after) << place;
    }
}

// The " - " after the address is what closes a google entry, so the size after it lies outside the
// group searched for the website.
std::string googleEntry(std::string_view address)
{
    return "<h3>title</h3><font color=\"green\">" + std::string(address) + " - 12k</font><br>\n";
}

// Here the entry closes at "</font>", so the date belongs to the searched group along with the
// address.
std::string baiduEntry(std::string_view address)
{
    return "<p>title</p><font color=#008000>" + std::string(address) + " 2026-12-01</font>\n";
}

struct ScanCase {
    const char* name;
    const char* engine;
    // The page as it arrives.
    std::string page;
    std::string website;
    // Includes the entry that holds the website; when none does, it is the number of all entries
    // on the page.
    std::int32_t count;
    bool found;

    friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
};

class ScanPage : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanPage, CountsTheEntriesUpToTheWebsite)
{
    Memo memo;
    preparePage(memo, GetParam().page);
    RankTally tally;
    scanPage(memo.text(), engineNamed(GetParam().engine), GetParam().website, tally);
    EXPECT_EQ(tally.count, GetParam().count);
    EXPECT_EQ(tally.found, GetParam().found);

    // A page taken from its receive stream is prepared alike.
    Memo received;
    received.setText("old");
    prepareReceivedPage(received, std::string(GetParam().page));
    EXPECT_EQ(received.text(), memo.text());
}

std::string googleEntries(int count)
{
    std::string page;
    for (int i = 1; i <= count; ++i)
        page += googleEntry("www.site" + std::to_string(i) + ".com/");
    return page;
}

// In FoundAfterOthers, 36 entries come before the hit, so the count stops at 37 and the 63 behind
// it are left out. Markup matches in any letter case, but the website must match exactly. An empty
// website is never found, so those cases count every entry. In RestOfANestedBlockquoteCounts the
// deletion ends at the first closing tag and takes a and b with it, leaving c and d: 2.
const ScanCase kScanCases[] = {
    {"FoundAfterOthers", "google", googleEntries(36) + googleEntry("www.example.com/a") + googleEntries(63),
        "example.com", 37, true},
    {"NotFound", "google", googleEntries(100), "example.com", 100, false},
    {"NoEntries", "google", "<html><body>nothing</body></html>", "example.com", 0, false},
    {"EmptyPage", "baidu", "", "example.com", 0, false},
    {"EmptyWebsiteIsInNoEntry", "google", googleEntries(3), "", 3, false},
    {"FoundInTheFirstEntry", "baidu", baiduEntry("www.example.com/") + baiduEntry("x.com"), "example.com", 1, true},
    {"WebsiteInOtherLetterCase", "google", googleEntry("www.example.com/"), "Example.com", 1, false},
    {"PageInOtherLetterCase", "google", googleEntry("WWW.EXAMPLE.COM/"), "example.com", 1, false},
    {"CapitalMarkup", "google", "<FONT COLOR=\"GREEN\">www.example.com - ", "example.com", 1, true},
    {"CapitalClosingTag", "baidu", "<FONT color=#008000>www.example.com</FONT>", "example.com", 1, true},
    {"OtherMarkup", "google", "<font color=green>www.example.com - <font color=\"red\">www.example.com - ",
        "example.com", 0, false},
    {"EntriesInABlockquoteDoNotCount", "google",
        "<blockquote>" + googleEntries(5) + "</blockquote>" + googleEntry("www.example.com/"), "example.com", 1, true},
    {"EntriesInACapitalBlockquoteCount", "google",
        "<BLOCKQUOTE>" + googleEntries(5) + "</BLOCKQUOTE>" + googleEntry("www.example.com/"), "example.com", 6, true},
    {"EntriesInAnAttributedBlockquoteCount", "google",
        "<blockquote id=x>" + googleEntries(5) + "</blockquote>" + googleEntry("www.example.com/"), "example.com", 6,
        true},
    {"EntriesAfterAnUnclosedBlockquoteCount", "google", googleEntries(2) + "<blockquote>" + googleEntries(3), "", 5,
        false},
    {"RestOfANestedBlockquoteCounts", "baidu",
        "<blockquote>" + baiduEntry("a") + "<blockquote>" + baiduEntry("b") + "</blockquote>" + baiduEntry("c")
            + "</blockquote>" + baiduEntry("d"),
        "", 2, false},
    {"EntriesAfterANulDoNotCount", "google", googleEntries(2) + '\0' + googleEntry("www.example.com/"), "example.com",
        2, false},
    // The group ends at the first " - ", and the next entry starts after it.
    {"GroupEndsAtTheFirstDash", "google", "<font color=\"green\">www.a.com - www.example.com - more - ", "example.com",
        1, false},
    {"EntryOverLineBreaks", "baidu", "<font color=#008000>www.\nexample.com\r</font>", "www.\r\nexample", 1, true},
    {"OpeningInsideAnEntry", "google", "<font color=\"green\">x<font color=\"green\">www.example.com - y - ",
        "example.com", 1, true},
    {"EmptyEntry", "google", "<font color=\"green\"> - <font color=\"green\">a - ", "a", 2, true},
    {"OpeningWithoutClosingAfterEntries", "baidu", baiduEntry("a") + baiduEntry("b") + "<font color=#008000>c</fon", "",
        2, false},
    {"WebsiteOutsideTheGroup", "baidu", "<font color=#008000>www.a.com</font> example.com", "example.com", 1, false},
};

INSTANTIATE_TEST_SUITE_P(Pages, ScanPage, testing::ValuesIn(kScanCases), CaseName());

// The scan looks for an entry's opening and closing apart; each page must give
// the count that the engine's whole result pattern gives.
TEST(ScanPage, CountsWhatTheWholeResultPatternMatches)
{
    const std::pair<const char*, const char*> patterns[] = {
        {"google", "<font color=\"green\">(.*?) - "},
        {"baidu", "<font color=#008000>(.*?)</font>"},
    };
    for (const auto& [name, pattern] : patterns) {
        const Engine& engine = engineNamed(name);
        // The pattern is spelt out above and compared with the engine's two strings, so a change
        // to either one fails here and the comparison below stays meaningful.
        EXPECT_EQ(std::string(engine.entryOpening) + "(.*?)" + std::string(engine.entryClosing), pattern);
        // Each page runs under both engines, whatever engine its case names, so pages with the
        // other engine's markup are compared too.
        for (const ScanCase& c : kScanCases) {
            Memo memo;
            preparePage(memo, c.page);
            RegExpr whole(pattern, RegExpr::Letters::caseInsensitive);
            RankTally expected;
            // The entry that holds the website is counted before the loop stops. execNext runs
            // once more after it, but the result is not used because found ends the loop.
            for (bool more = whole.exec(memo.text()); more && !expected.found; more = whole.execNext()) {
                ++expected.count;
                // find returns 0 for an empty string, so without the first test an empty website
                // would be found in the first entry.
                expected.found = !c.website.empty() && whole.group(1).find(c.website) != std::string_view::npos;
            }
            RankTally tally;
            scanPage(memo.text(), engine, c.website, tally);
            EXPECT_EQ(tally.count, expected.count) << name << " " << c.name;
            EXPECT_EQ(tally.found, expected.found) << name << " " << c.name;
        }
    }
}

TEST(ScanPage, TheCountRunsOnAcrossPages)
{
    Memo memo;
    RankTally tally;
    const Engine& google = engineNamed("google");
    preparePage(memo, googleEntries(100));
    scanPage(memo.text(), google, "example.com", tally);
    // The memo gets the second page's text while the tally is kept: 100 entries, then 4, then the
    // hit make 105.
    preparePage(memo, googleEntries(4) + googleEntry("www.example.com/"));
    scanPage(memo.text(), google, "example.com", tally);
    EXPECT_EQ(tally.count, 105);
    EXPECT_TRUE(tally.found);
}

// Pages no search engine would send still get the count the patterns give.
TEST(ScanPage, PathologicalPagesGiveTheirCount)
{
    const Engine& google = engineNamed("google");
    Memo memo;

    std::string unclosed = googleEntries(2);
    // None of the 1000 openings is ever closed, so nothing is deleted and the entries on both
    // sides count: 2 + 3. Searching for a closing tag from each opening to the end of the page
    // would read over 1 MiB a thousand times.
    for (int i = 0; i < 1000; ++i)
        unclosed += "<blockquote>";
    unclosed += std::string(1 << 20, 'x') + googleEntries(3);
    RankTally afterOpenings;
    preparePage(memo, unclosed);
    scanPage(memo.text(), google, "", afterOpenings);
    EXPECT_EQ(afterOpenings.count, 5);

    // A group that would span 30 MiB: past PCRE2's default match limit.
    const std::string opening = "<font color=\"green\">";
    const std::string longGroup = opening + std::string(30 << 20, 'x');
    RankTally unclosedEntry;
    // The long entry has no " - " after it, so it is no entry and only the three before it count.
    preparePage(memo, googleEntries(3) + longGroup);
    scanPage(memo.text(), google, "", unclosedEntry);
    EXPECT_EQ(unclosedEntry.count, 3);

    // A blockquote that spans 30 MiB: as far past PCRE2's default match limit.
    RankTally afterLongBlockquote;
    // The deletion takes the unclosed entry opening away too; left in, it would swallow the start
    // of the entries that follow.
    preparePage(memo, "<blockquote>" + longGroup + "</blockquote>" + googleEntries(2));
    scanPage(memo.text(), google, "", afterLongBlockquote);
    EXPECT_EQ(afterLongBlockquote.count, 2);

    RankTally closedEntry;
    // The same long group is now closed, which makes it the fourth entry, with the website at its
    // far end.
    preparePage(memo, googleEntries(3) + longGroup + "example.com - ");
    scanPage(memo.text(), google, "example.com", closedEntry);
    EXPECT_EQ(closedEntry.count, 4);
    EXPECT_TRUE(closedEntry.found);
}

TEST(RegExpr, ASearchThatRunsAwayIsAnErrorAndNoAnswer)
{
    // Nested repeats can split 64 letters in exponentially many ways, and none is followed by b or
    // c, so PCRE2 gives up at its limit. That must not look like "no match". The class matters:
    // PCRE2 can reject a text at once when a single required letter is absent from it.
    RegExpr runaway("(a+)+[bc]");
    EXPECT_THROW(runaway.exec(std::string(64, 'a')), EPatternError);
}

TEST(RegExpr, APatternThatDoesNotCompileIsAnError)
{
    try {
        RegExpr broken("(a");
        FAIL() << "compiled";
    } catch (const EPatternError& error) {
        // Offset 2 is the end of the two-character pattern, where the parenthesis is still open.
        EXPECT_EQ(error.message(), "Pattern error at offset 2: missing closing parenthesis");
    }
}

TEST(RegExpr, FindsEachMatchOnceEmptyOnesIncluded)
{
    RegExpr letters("x*");
    std::string found;
    for (bool more = letters.exec("axxb"); more; more = letters.execNext())
        found += "[" + std::string(letters.group(0)) + "]";
    // The matches are empty at 0, "xx" at 1, empty at 3 before the b, and empty at 4 at the end.
    // execNext has to move on after an empty match, or the loop would not end.
    EXPECT_EQ(found, "[][xx][][]");

    RegExpr groups("(a)|(b)", RegExpr::Letters::caseInsensitive);
    ASSERT_TRUE(groups.exec("B"));
    // A group that took no part in the match and a number beyond the pattern's last group both
    // give an empty string.
    EXPECT_EQ(groups.group(1), "");
    EXPECT_EQ(groups.group(2), "B");
    EXPECT_EQ(groups.group(3), "");

    RegExpr literal("a.B", RegExpr::Letters::caseInsensitive, RegExpr::Syntax::literal);
    // In literal syntax the dot stands for itself, so "axb" does not match, while letter case is
    // still ignored. matchStart counts from 0, so a match after the leading x is at 1.
    EXPECT_FALSE(literal.exec("axb"));
    ASSERT_TRUE(literal.exec("xA.b"));
    EXPECT_EQ(literal.matchStart(), 1u);
}

struct AddressCase {
    const char* name;
    const char* engine;
    std::string keyword;
    std::int32_t offset;
    std::string address;

    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class ResultPageAddress : public testing::TestWithParam<AddressCase> {
protected:
    void SetUp() override
    {
        // endpoints() gives access to shared settings that the address is built from, so TearDown
        // has to put the built-in ones back or later tests would see these hosts.
        endpoints().google = "g.test:8080";
        endpoints().baidu = "b.test";
    }
    void TearDown() override { endpoints() = builtInEndpoints(); }
};

TEST_P(ResultPageAddress, PutsTheKeywordAndOffsetIntoTheEnginesTemplate)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(resultPageAddress(engineNamed(c.engine), c.keyword, c.offset), c.address);
}

// The offset goes into the address unchanged, as start for google and pn for baidu. The keyword is
// percent-encoded byte by byte from its code page 936 form, without a change to UTF-8, and a blank
// becomes %20, not a plus sign.
const AddressCase kAddressCases[] = {
    {"GoogleFirstPage", "google", "seo", 0, "http://g.test:8080/search?hl=zh-CN&num=100&q=seo&start=0"},
    {"GoogleSecondPage", "google", "seo", 100, "http://g.test:8080/search?hl=zh-CN&num=100&q=seo&start=100"},
    {"BaiduSecondPage", "baidu", "seo", 100, "http://b.test/s?rn=100&q1=seo&pn=100"},
    // "中文" in code page 936 is D6 D0 CE C4.
    {"KeywordEncoded", "baidu", "a&b=c d\xD6\xD0\xCE\xC4", 0,
        "http://b.test/s?rn=100&q1=a%26b%3Dc%20d%D6%D0%CE%C4&pn=0"},
};

INSTANTIATE_TEST_SUITE_P(Engines, ResultPageAddress, testing::ValuesIn(kAddressCases), CaseName());

TEST(EngineNamed, TakesOnlyTheExactName)
{
    EXPECT_EQ(engineNamed("baidu").name, "baidu");
    // The name differs from a known engine only in its capital letter, and an unknown name raises
    // an error instead of falling back to some engine.
    EXPECT_THROW(engineNamed("Google"), std::logic_error);
}

} // namespace
