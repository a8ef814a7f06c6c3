/*
 * Checks the result pages by reading them the way the client does. placeWebsites assigns the
 * ranks, resultPage draws them, and the client's own preparePage and scanPage must then count each
 * website at its assigned rank, or miss it when the rank lies beyond the pages checked.
 * Blockquotes hold decoy entries that the client deletes before counting, so some tests also scan
 * with the decoys kept, to prove that they are there.
 */
#include "encoding.h"
#include "placement.h"
#include "results.h"

#include "memo.h"
#include "rankcheck.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace standin;

constexpr std::string_view kKeyword = "网址导航";
// Two full pages must add up to kLastPagedRank entries, as a website on neither page is expected
// to leave exactly that count.
constexpr int kPagesChecked = 2;

// resultPage takes the enum value, while the placement functions and the client's engineNamed take
// the name. Both must mean the same engine, or one engine's ranks would be checked against the
// other's page.
struct EngineCase {
    standin::Engine engine;
    const char* name;
};

constexpr EngineCase kEngines[] = {{standin::Engine::google, "google"}, {standin::Engine::baidu, "baidu"}};

std::string codePage(std::string_view utf8)
{
    return utf8ToCp936(utf8).value();
}

// The client's count over one page: its blockquotes deleted first, unless not.
RankTally scanned(
    const EngineCase& engine, std::string_view page, std::string_view website, bool deleteBlockquotes = true)
{
    Memo memo;
    if (deleteBlockquotes)
        preparePage(memo, page);
    else
        memo.loadFromStream(page);
    RankTally tally;
    // The page is in code page 936, so the website is converted before the search. The tally
    // starts at zero for each page, and checked does the adding up.
    scanPage(memo.text(), ::engineNamed(engine.name), codePage(website), tally);
    return tally;
}

// The client's check of a website: page after page until it is found.
RankTally checked(const EngineCase& engine, std::string_view keyword, const std::map<std::string, int>& placements,
    std::string_view website)
{
    RankTally tally;
    // A website at rank 130 is missed on the first page, which adds 100, and found as entry 30 of
    // the second, giving 130. Stopping once it is found keeps later pages out of the count.
    for (int page = 0; page < kPagesChecked && !tally.found; ++page) {
        const std::string bytes = resultPage(engine.engine, keyword, page * standin::kResultsPerPage, placements);
        const RankTally onPage = scanned(engine, bytes, website);
        tally.count += onPage.count;
        tally.found = onPage.found;
    }
    return tally;
}

std::vector<std::string> websites(int count)
{
    std::vector<std::string> found;
    // No name is part of another: shop1.example.cn does not occur in shop11.example.cn, so a
    // search for one cannot stop at the other's entry.
    for (int n = 0; n < count; ++n)
        found.push_back("shop" + std::to_string(n) + ".example.cn");
    return found;
}

TEST(ResultPage, HoldsExactlyAPageOfEntriesWhateverIsPlaced)
{
    const std::map<std::string, int> none;
    for (const EngineCase& engine : kEngines)
        for (const std::int32_t offset : {0, 100, kLastOffset}) {
            // Placed websites must take the place of filler entries, not add to them, so the count
            // is the same with forty websites as with none.
            const auto placements = placeWebsites(engine.name, kKeyword, websites(40));
            for (const auto* placed : {&none, &placements}) {
                const std::string page = resultPage(engine.engine, kKeyword, offset, *placed);
                // An empty website is in no entry: the scan counts them all.
                EXPECT_EQ(scanned(engine, page, "").count, standin::kResultsPerPage) << engine.name << " " << offset;
            }
        }
}

TEST(ResultPage, ShowsEachWebsiteWhereTheClientCountsItsPlacedRank)
{
    // Also websites that the usual filler addresses hold, which then give way.
    std::vector<std::string> adversarial = websites(40);
    // A filler entry holding one of these texts above the placed rank would end the client's count
    // too early. The last name also covers characters of two bytes in code page 936.
    adversarial.insert(adversarial.end(), {"filler", "invalid", "result1", "www.shop-www.example.cn", "中文.cn"});
    for (const std::vector<std::string>& tracked : {websites(40), adversarial})
        for (const EngineCase& engine : kEngines) {
            const std::map<std::string, int> placements = placeWebsites(engine.name, kKeyword, tracked);
            int onNoPage = 0;
            for (const auto& [website, rank] : placements) {
                const RankTally tally = checked(engine, kKeyword, placements, website);
                EXPECT_EQ(tally.found, rank <= kLastPagedRank) << engine.name << " " << website;
                // Rank 37 must be counted as 37. Rank 260 is on neither page, so the count stays
                // at the 200 entries passed.
                EXPECT_EQ(tally.count, std::min(rank, kLastPagedRank)) << engine.name << " " << website;
                onNoPage += rank > kLastPagedRank;
            }
            EXPECT_GT(onNoPage, 0) << "the websites should include one on no page";
        }
}

TEST(ResultPage, PutsADecoyOfTheFirstWebsiteBeforeEvery17thEntry)
{
    for (const EngineCase& engine : kEngines) {
        // The first website in byte order, placed beyond the first decoy.
        std::vector<std::string> tracked;
        // With a rank of 17 or less, the website's real entry could come no later than the first
        // decoy, and the scan below would not show which of them it had found.
        for (const std::string& website : websites(200))
            if (placedRank(engine.name, kKeyword, website) > kDecoyInterval) {
                tracked.push_back(website);
                break;
            }
        ASSERT_EQ(tracked.size(), 1u);
        const auto placements = placeWebsites(engine.name, kKeyword, tracked);
        // With decoys kept, a page of 100 entries counts 105: 100 / 17 rounds down to 5 decoys,
        // before entries 17, 34, 51, 68 and 85.
        const std::string page = resultPage(engine.engine, kKeyword, 0, placements);

        // Kept, the blockquotes add entries, and the first decoy shows the website.
        EXPECT_EQ(scanned(engine, page, "", false).count,
            standin::kResultsPerPage + standin::kResultsPerPage / kDecoyInterval);
        // Sixteen real entries come before the first decoy, so the decoy itself is counted as the
        // 17th and the website is found there, ahead of its real rank.
        const RankTally undeleted = scanned(engine, page, tracked.front(), false);
        EXPECT_TRUE(undeleted.found);
        EXPECT_EQ(undeleted.count, kDecoyInterval);
    }
}

TEST(ResultPage, EchoesTheKeywordEscapedInCodePage936)
{
    // The keyword carries markup of the kind the client looks for. Echoed unescaped, its
    // blockquote could change what is deleted or counted, so the count is checked both with and
    // without deletion.
    const std::string keyword = "<font color=\"green\">中 - <blockquote>";
    for (const EngineCase& engine : kEngines) {
        const std::string page = resultPage(engine.engine, keyword, 0, {});
        EXPECT_EQ(scanned(engine, page, "").count, standin::kResultsPerPage);
        EXPECT_EQ(scanned(engine, page, "", false).count,
            standin::kResultsPerPage + standin::kResultsPerPage / kDecoyInterval);
        // The whole page is converted, so a single byte sequence invalid in code page 936 fails
        // the test.
        const std::optional<std::string> text = cp936ToUtf8(page);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("&lt;font color=&quot;green&quot;&gt;中 - &lt;blockquote&gt;"), std::string::npos);
        EXPECT_NE(text->find("charset=\"gbk\""), std::string::npos);
    }
}

TEST(DisplayedAddress, AddsWwwUnlessThereAlready)
{
    // The prefix is matched with its dot, which is why wwwexample.com still gets one.
    EXPECT_EQ(displayedAddress("example.com"), "www.example.com/");
    EXPECT_EQ(displayedAddress("www.example.com"), "www.example.com/");
    EXPECT_EQ(displayedAddress("wwwexample.com"), "www.wwwexample.com/");
}

TEST(IsPageOffset, TakesWholePagesUpToTheLast)
{
    for (const std::int32_t offset : {0, 100, 500, 900})
        EXPECT_TRUE(isPageOffset(offset)) << offset;
    // 2147483600 is a multiple of 100 near the top of the 32-bit range, so only the upper bound
    // can refuse it.
    for (const std::int32_t offset : {-100, -1, 1, 50, 150, 1000, 2147483600})
        EXPECT_FALSE(isPageOffset(offset)) << offset;
}

} // namespace
