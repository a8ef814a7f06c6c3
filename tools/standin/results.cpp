/*
 * Renders an engine's result page from a keyword, an offset and a map of website ranks. resultPage
 * turns the map round with websitesByRank, then walks the page's ranks, writing a placed website
 * or a filler address for each and a decoy before some. Decoys and real entries share entryMarkup,
 * so they differ only in the element around them. The text is built as UTF-8 and converted once at
 * the end.
 */
#include "results.h"

#include "encoding.h"
#include "html.h"
#include "placement.h"

#include <optional>
#include <stdexcept>

namespace standin {

namespace {

constexpr std::string_view kWwwPrefix = "www.";
constexpr std::string_view kDecoyFiller = "decoy.filler.invalid/";
// Holds no website, since no website holds "|".
constexpr std::string_view kLastResortFiller = "|";
// Google shows a size after the address; the sizes only vary the entries.
constexpr int kSizeStep = 37;
constexpr int kSizeSpread = 97;

bool holdsWebsite(std::string_view address, const std::map<std::string, int>& placements)
{
    for (const auto& [website, rank] : placements)
        if (address.find(website) != std::string_view::npos)
            return true;
    return false;
}

std::string fillerAddress(int rank, const std::map<std::string, int>& placements)
{
    std::string filler = "result" + std::to_string(rank) + ".filler.invalid/";
    // A tracked website such as "filler.invalid" occurs in every filler, which would make it
    // appear at ranks it does not hold. Websites placed beyond the last paged rank are checked as
    // well.
    return holdsWebsite(filler, placements) ? std::string(kLastResortFiller) : filler;
}

// The entry's markup, which the client reads as the opening, the address up to
// the first closing, and the closing; the address never holds the closing.
std::string entryMarkup(Engine engine, int rank, std::string_view address)
{
    const std::string shown = htmlEscape(address);
    switch (engine) {
    case Engine::google:
        // Multiplication and remainder run left to right, giving sizes from 1 to 97: rank 3 gives
        // 1 + 111 % 97 = 15.
        return "<font color=\"green\">" + shown + " - " + std::to_string(1 + rank * kSizeStep % kSizeSpread)
            + "k</font>";
    case Engine::baidu:
        return "<font color=#008000>" + shown + "</font>";
    }
    throw std::logic_error("no such engine");
}

std::string entry(Engine engine, int rank, std::string_view address)
{
    return "<div class=\"result\"><h3>第 " + std::to_string(rank) + " 条结果</h3>" + entryMarkup(engine, rank, address)
        + "</div>\n";
}

std::string decoy(Engine engine, int rank, std::string_view address)
{
    return "<blockquote>推广：" + entryMarkup(engine, rank, address) + "</blockquote>\n";
}

// The views point at the keys of placements, so that map must outlive the result.
std::map<int, std::string_view> websitesByRank(const std::map<std::string, int>& placements)
{
    std::map<int, std::string_view> byRank;
    for (const auto& [website, rank] : placements)
        if (rank <= kLastPagedRank)
            byRank.emplace(rank, website);
    return byRank;
}

} // namespace

bool isPageOffset(std::int32_t offset)
{
    // The sign needs its own test, because -100 % 100 is also 0.
    return offset >= 0 && offset <= kLastOffset && offset % kResultsPerPage == 0;
}

std::string displayedAddress(std::string_view website)
{
    return (website.starts_with(kWwwPrefix) ? "" : std::string(kWwwPrefix)) + std::string(website) + "/";
}

std::string resultPage(
    Engine engine, std::string_view keyword, std::int32_t offset, const std::map<std::string, int>& placements)
{
    const std::map<int, std::string_view> byRank = websitesByRank(placements);
    // The decoy shows a tracked website where there is one, so a client that fails to delete
    // blockquotes can find it at a wrong rank. The first website in byte order serves, whatever
    // its own rank.
    const std::string decoyAddress
        = placements.empty() ? std::string(kDecoyFiller) : displayedAddress(placements.begin()->first);
    const std::string shownKeyword = htmlEscape(keyword);
    // Ranks start at 1 while offsets start at 0: offset 100 covers ranks 101 to 200 and is page 2.
    const int first = offset + 1;
    const int last = offset + kResultsPerPage;

    std::string body = "<h1>" + shownKeyword + "</h1>\n<p>" + std::string(engineTitle(engine)) + " 第 "
        + std::to_string(offset / kResultsPerPage + 1) + " 页：第 " + std::to_string(first) + " 至 "
        + std::to_string(last) + " 条结果</p>\n";
    for (int rank = first; rank <= last; ++rank) {
        // The decoy takes no rank of its own; on the first page decoys stand before entries 17,
        // 34, 51, 68 and 85.
        if (rank % kDecoyInterval == 0)
            body += decoy(engine, rank, decoyAddress);
        const auto placed = byRank.find(rank);
        body += entry(
            engine, rank, placed != byRank.end() ? displayedAddress(placed->second) : fillerAddress(rank, placements));
    }
    const std::string title = shownKeyword + "：" + std::string(engineTitle(engine)) + " 搜索结果";
    const std::optional<std::string> page = utf8ToCp936(htmlDocument(title, body, "gbk"));
    // The keyword and websites came as code page 936, so they go back to it.
    if (!page)
        throw std::logic_error("a result page with text beyond code page 936");
    return *page;
}

} // namespace standin
