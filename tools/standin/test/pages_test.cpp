/*
 * Checks the HTML pages and the bar-separated list replies made from tracks and reports. Pages are
 * checked by searching for exact fragments and counting tags. List replies are also read back with
 * the client's own readReplyList, so a reply the client would split differently fails here.
 */
#include "encoding.h"
#include "lists.h"
#include "pages.h"

#include "replylist.h"
#include "stringlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace standin;

// Midnight UTC on 1 May 2024, so adding 7200 seconds gives the 02:00:00 expected in the history
// rows.
constexpr std::int64_t kMay2024 = 1714521600;

std::size_t occurrences(std::string_view text, std::string_view part)
{
    std::size_t found = 0;
    // The search resumes after the whole match, so overlapping matches count once. The part must
    // not be empty, or the position would never advance.
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// The items the client reads from a list reply, back in UTF-8.
std::vector<std::string> clientItems(const std::string& reply)
{
    StringList list;
    readReplyList(reply, list);
    std::vector<std::string> items;
    // The list holds code page 936 bytes. An item that does not convert makes value() throw, which
    // fails the test.
    for (int i = 0; i < list.count(); ++i)
        items.push_back(cp936ToUtf8(list[i]).value());
    return items;
}

TEST(RankText, ShowsCountsUpTo199AndTheRestAsBeyond200)
{
    // The boundary lies between 199 and 200. Zero falls on the far side as well and is not shown
    // as a rank.
    EXPECT_EQ(rankText(1), "1");
    EXPECT_EQ(rankText(199), "199");
    EXPECT_EQ(rankText(200), "200名外");
    EXPECT_EQ(rankText(0), "200名外");
    EXPECT_EQ(rankText(1000), "200名外");
}

TEST(HistoryPage, EscapesTheStoredTextsAndListsTheReportsAsGiven)
{
    // Website and keyword together hold the five characters that need escaping in HTML: both angle
    // brackets, both quotes and the ampersand.
    const Track track{3, "a<b>.cn", "\"x\" & 'y'"};
    const std::vector<Report> reports{
        {"baidu", 200, kMay2024 + 7200},
        {"google", 12, kMay2024 + 3600},
        {"google", 150, kMay2024},
    };
    const std::string page = historyPage(track, reports);
    EXPECT_EQ(page.find("a<b>"), std::string::npos);
    EXPECT_EQ(page.find("\"x\""), std::string::npos);
    EXPECT_NE(page.find("<h1>a&lt;b&gt;.cn</h1>"), std::string::npos);
    EXPECT_NE(page.find("&quot;x&quot; &amp; &#39;y&#39;"), std::string::npos);

    // Each row shows the stored count and then its rank text, so 200 appears in two forms and 12
    // twice in the same one. The rising positions prove that the page keeps the order it was
    // given.
    const std::size_t rows[] = {
        page.find("<tr><td>2024-05-01 02:00:00</td><td>Baidu</td><td>200</td><td>200名外</td></tr>"),
        page.find("<tr><td>2024-05-01 01:00:00</td><td>Google</td><td>12</td><td>12</td></tr>"),
        page.find("<tr><td>2024-05-01 00:00:00</td><td>Google</td><td>150</td><td>150</td></tr>"),
    };
    ASSERT_NE(rows[0], std::string::npos);
    EXPECT_LT(rows[0], rows[1]);
    EXPECT_LT(rows[1], rows[2]);
    EXPECT_EQ(occurrences(page, "<svg"), 1u);
}

TEST(HistoryPage, SaysSoWhenThereAreNoReports)
{
    const std::string page = historyPage({4, "example.com", "网址导航"}, {});
    EXPECT_NE(page.find("尚无排名记录"), std::string::npos);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
    EXPECT_EQ(page.find("<table"), std::string::npos);
}

TEST(RankChart, DrawsOneLineForEachEngineReported)
{
    // Each engine has one line and each report one circle, so the three reports of two engines
    // below give two lines and three circles. The beyond-200 label is expected even here, where
    // both counts are far under 200.
    const std::vector<Report> googleOnly{{"google", 3, kMay2024 + 60}, {"google", 5, kMay2024}};
    std::string chart = rankChart(googleOnly);
    EXPECT_EQ(occurrences(chart, "<polyline"), 1u);
    EXPECT_EQ(occurrences(chart, "<circle"), 2u);
    EXPECT_NE(chart.find("200名外"), std::string::npos);

    const std::vector<Report> both{
        {"baidu", 250, kMay2024 + 120}, {"google", 3, kMay2024 + 60}, {"google", 5, kMay2024}};
    chart = rankChart(both);
    EXPECT_EQ(occurrences(chart, "<polyline"), 2u);
    EXPECT_EQ(occurrences(chart, "<circle"), 3u);
    EXPECT_NE(chart.find(">Google<"), std::string::npos);
    EXPECT_NE(chart.find(">Baidu<"), std::string::npos);
}

TEST(TrackListReply, CountsTheTracksAndReadsBackAsTheClientSplitsIt)
{
    EXPECT_EQ(trackListReply({}), "0");
    const std::vector<Track> tracks{{5, "example.com", "网址导航"}, {9, "中文.cn", "a b"}};
    const std::string reply = trackListReply(tracks);
    // The count comes first, then id, website and keyword for each track: two tracks make 1 + 2 *
    // 3 = 7 items.
    EXPECT_EQ(reply, "2|5|example.com|网址导航|9|中文.cn|a b");
    EXPECT_EQ(
        clientItems(reply), (std::vector<std::string>{"2", "5", "example.com", "网址导航", "9", "中文.cn", "a b"}));
}

TEST(LinkListReply, GivesFiveCaptionsWithAddressesOnTheHost)
{
    const std::vector<std::string> items = clientItems(linkListReply("127.0.0.1:5"));
    ASSERT_EQ(items.size(), 10u);
    // Items come in pairs of caption and address, so i / 2 is the page's index: items 6 and 7
    // belong to page 3. A bar in a caption would split it in two and shift the pairs after it.
    for (std::size_t i = 0; i < items.size(); i += 2) {
        EXPECT_EQ(items[i].find_first_of("|'\"\r\n"), std::string::npos) << items[i];
        EXPECT_EQ(items[i + 1], "http://127.0.0.1:5" + std::string(infoPages()[i / 2].path));
    }
    EXPECT_EQ(infoPages().front().path, "/home/");
}

} // namespace
