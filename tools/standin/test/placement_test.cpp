/*
 * Checks the ranks at which tracked websites appear. placedRank gives the rank a website would
 * have alone, and placeWebsites settles collisions among several. The tests name no fixed ranks:
 * they go through many made-up websites and search for the situation they need, so they rest on
 * how ranks spread and not on particular values.
 */
#include "placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace standin;

constexpr std::string_view kKeyword = "网址导航";
// With far fewer candidates, the last test might find no three websites that share a rank.
constexpr int kCandidates = 2000;

// The number is not padded, so counting order is not byte order: shop10 sorts before shop2.
std::string candidate(int n)
{
    return "shop" + std::to_string(n) + ".example.cn";
}

// Candidate websites grouped by the rank each would take alone.
std::map<int, std::vector<std::string>> byNaturalRank(std::string_view engine)
{
    std::map<int, std::vector<std::string>> groups;
    for (int n = 0; n < kCandidates; ++n)
        groups[placedRank(engine, kKeyword, candidate(n))].push_back(candidate(n));
    return groups;
}

TEST(PlacedRank, LandsOnTheFirstPageTheSecondAndNoPage)
{
    // The three bands are ranks 1 to 100, 101 to kLastPagedRank, and those beyond, which no page
    // shows. Each must occur, or the tests that depend on it would check nothing.
    int firstPage = 0;
    int secondPage = 0;
    int noPage = 0;
    for (int n = 0; n < kCandidates; ++n) {
        const int rank = placedRank("google", kKeyword, candidate(n));
        ASSERT_GE(rank, 1);
        ASSERT_LE(rank, kRankSpread);
        // Asking again must give the same rank, as the pages of one search are built in separate
        // calls.
        EXPECT_EQ(placedRank("google", kKeyword, candidate(n)), rank);
        (rank <= 100 ? firstPage : rank <= kLastPagedRank ? secondPage : noPage)++;
    }
    EXPECT_GT(firstPage, 0);
    EXPECT_GT(secondPage, 0);
    EXPECT_GT(noPage, 0);
}

TEST(PlacedRank, FollowsFromEngineKeywordAndWebsiteAlike)
{
    // Two different inputs can share a rank by chance, so more than half must move, not all. If
    // the parts were simply joined, boundaryMoves would be 0: the keyword plus "s" followed by
    // "hop7.example.cn" is the same text as the keyword followed by "shop7.example.cn".
    int engineMoves = 0;
    int keywordMoves = 0;
    int boundaryMoves = 0;
    for (int n = 0; n < kCandidates; ++n) {
        const std::string website = candidate(n);
        const int rank = placedRank("google", kKeyword, website);
        engineMoves += placedRank("baidu", kKeyword, website) != rank;
        keywordMoves += placedRank("google", "其他", website) != rank;
        // The separators keep the keyword's end apart from the website's start.
        boundaryMoves += placedRank("google", std::string(kKeyword) + "s", website.substr(1)) != rank;
    }
    EXPECT_GT(engineMoves, kCandidates / 2);
    EXPECT_GT(keywordMoves, kCandidates / 2);
    EXPECT_GT(boundaryMoves, kCandidates / 2);
}

TEST(PlaceWebsites, GivesALoneWebsiteItsOwnRankOnce)
{
    const std::string website = candidate(7);
    // Given twice, the website must not collide with itself and be pushed to the next rank.
    const std::map<std::string, int> placed = placeWebsites("baidu", kKeyword, {website, website});
    EXPECT_EQ(placed, (std::map<std::string, int>{{website, placedRank("baidu", kKeyword, website)}}));
}

TEST(PlaceWebsites, MovesTheLaterWebsitesInByteOrderToTheNextFreeRank)
{
    // Three websites sharing a rank r, and a fourth whose own rank is r + 1 and
    // which comes after them in byte order: it moves past both moved ones.
    const auto groups = byNaturalRank("google");
    // The fourth website must sort after the largest of the whole group, so that it is placed last
    // whichever three are kept.
    const auto shared = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
        const auto next = groups.find(group.first + 1);
        return group.second.size() >= 3 && next != groups.end()
            && std::any_of(next->second.begin(), next->second.end(),
                [&](const std::string& w) { return w > *std::max_element(group.second.begin(), group.second.end()); });
    });
    ASSERT_NE(shared, groups.end()) << "no candidates collide as the test needs";
    const int rank = shared->first;
    std::vector<std::string> sharing = shared->second;
    // Any three will do, since the whole group shares the rank. They are sorted because the group
    // is in counting order.
    sharing.resize(3);
    std::sort(sharing.begin(), sharing.end());
    const std::vector<std::string>& above = groups.at(rank + 1);
    const std::string later
        = *std::find_if(above.begin(), above.end(), [&](const std::string& w) { return w > sharing[2]; });

    // Given in reverse: the order given does not matter, only byte order.
    const std::map<std::string, int> placed
        = placeWebsites("google", kKeyword, {later, sharing[2], sharing[1], sharing[0]});
    // With a shared rank of 40, the three take 40, 41 and 42. The fourth wants 41, finds 41 and 42
    // taken, and gets 43.
    EXPECT_EQ(placed.at(sharing[0]), rank);
    EXPECT_EQ(placed.at(sharing[1]), rank + 1);
    EXPECT_EQ(placed.at(sharing[2]), rank + 2);
    EXPECT_EQ(placed.at(later), rank + 3);
}

} // namespace
