/*
 * Builds the service's HTML pages as strings, including an inline SVG chart of rank reports. The
 * longest path is historyPage, which puts the drawing from rankChart above a table with one
 * reportRow per report. rankChart fixes one TimeSpan over all the reports, then places each dot
 * through TimeSpan::x and rankY; axes takes its grid lines from rankY too, so dots and grid agree.
 * Nothing is remembered between calls. Website, keyword and engine text is escaped before it
 * enters markup, while colours and anchors go in as they are.
 */
#include "pages.h"

#include "engines.h"
#include "html.h"
#include "placement.h"

#include <algorithm>
#include <array>
#include <optional>

namespace standin {

namespace {

constexpr std::string_view kBeyondShownRanks = "200名外";
constexpr std::string_view kNoReports = "尚无排名记录";

constexpr InfoPage kInfoPages[] = {
    {"/home/", "服务首页", "在这里注册帐号，保存要跟踪的网站和关键词，查看每个关键词的排名历史。"},
    {"/help/", "使用帮助", "登录后添加网站和关键词，再点“看 Google 排名”或“看 Baidu 排名”。"},
    {"/about/", "关于我们", "这是 rankscout 的本地替身服务，只在本机 127.0.0.1 上运行。"},
    {"/news/", "最新消息", "排名历史页面现在带有排名走势图。"},
    {"/contact/", "联系我们", "本地替身服务没有客服，有问题请查看 README。"},
};

// The chart's frame, in SVG user units: the plot area sits inside the margins.
constexpr int kChartWidth = 640;
constexpr int kChartHeight = 320;
// The left margin holds the rank labels, which end 6 units before the axis.
constexpr int kPlotLeft = 70;
constexpr int kPlotRight = kChartWidth - 20;
constexpr int kPlotTop = 20;
// The 50 units below the plot hold the time labels, 18 down, and the axis caption, 42 down.
constexpr int kPlotBottom = kChartHeight - 50;
constexpr int kPointRadius = 3;
// The largest rank the client shows as a number.
constexpr int kLastShownCount = kLastPagedRank - 1;
constexpr std::array kRankTicks{1, 50, 100, 150, kLastPagedRank};

struct EngineStyle {
    Engine engine;
    std::string_view colour;
};

// Table order is drawing order: where lines cross, the second engine's covers the first's, and the
// legend follows the same order.
constexpr EngineStyle kEngineStyles[] = {{Engine::google, "#3366cc"}, {Engine::baidu, "#dc3912"}};

// Where a count is drawn: ranks the client shows as "200名外" all sit on the last line.
int plottedRank(std::int32_t count)
{
    // Must accept the same range as rankText, or a dot and its table row would disagree: 199 stays
    // 199, while 0 and 200 both give 200.
    return count >= 1 && count <= kLastShownCount ? count : kLastPagedRank;
}

// Maps rank 1 to the top of the plot and 200 to the bottom, so better ranks are higher.
// Multiplying before dividing keeps the integer precision: rank 100 gives 20 + 99 * 250 / 199 =
// 144.
int rankY(int rank)
{
    return kPlotTop + (rank - 1) * (kPlotBottom - kPlotTop) / (kLastPagedRank - 1);
}

// The time range of the horizontal axis, in seconds; first must not be later than last.
struct TimeSpan {
    std::int64_t first;
    std::int64_t last;

    int x(std::int64_t time) const
    {
        // One moment has no width to scale by, so it sits in the middle; this also avoids dividing
        // by zero.
        if (first == last)
            return (kPlotLeft + kPlotRight) / 2;
        // The product is computed in 64 bits and only the quotient is narrowed. For a span of 0 to
        // 200, time 50 gives 70 + 50 * 550 / 200 = 207.
        return kPlotLeft + int((time - first) * (kPlotRight - kPlotLeft) / (last - first));
    }
};

std::string number(std::int64_t value)
{
    return std::to_string(value);
}

// Escapes the text itself, so callers pass it plain; escaping it beforehand would show the
// entities.
std::string svgText(int x, int y, std::string_view anchor, std::string_view text)
{
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + std::string(anchor)
        + "\" font-size=\"12\">" + htmlEscape(text) + "</text>\n";
}

std::string svgLine(int x1, int y1, int x2, int y2, std::string_view colour)
{
    return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" + number(y2)
        + "\" stroke=\"" + std::string(colour) + "\"/>\n";
}

std::string axes(const TimeSpan& span)
{
    std::string svg = svgLine(kPlotLeft, kPlotTop, kPlotLeft, kPlotBottom, "#000")
        + svgLine(kPlotLeft, kPlotBottom, kPlotRight, kPlotBottom, "#000");
    for (const int rank : kRankTicks) {
        const int y = rankY(rank);
        svg += svgLine(kPlotLeft, y, kPlotRight, y, "#ddd");
        // The conditional yields a view, which for a number refers to a temporary string. That
        // string lasts until the statement ends, after svgText has copied it.
        svg += svgText(kPlotLeft - 6, y + 4, "end", rank == kLastPagedRank ? kBeyondShownRanks : number(rank));
    }
    const int labelY = kPlotBottom + 18;
    // With a single moment, two labels would repeat the same time, so one goes under the centred
    // dots.
    if (span.first == span.last) {
        svg += svgText(span.x(span.first), labelY, "middle", utcTimeText(span.first));
    } else {
        // Anchoring the first label at its start and the last at its end makes both grow inwards
        // from the plot's edges.
        svg += svgText(kPlotLeft, labelY, "start", utcTimeText(span.first));
        svg += svgText(kPlotRight, labelY, "end", utcTimeText(span.last));
    }
    svg += svgText((kPlotLeft + kPlotRight) / 2, kChartHeight - 8, "middle", "时间 (UTC)");
    svg += svgText(kPlotLeft - 6, kPlotTop - 6, "end", "排名");
    return svg;
}

// One engine's reports, oldest first, as a line with a dot at each report.
std::string engineLine(const std::vector<const Report*>& reports, const TimeSpan& span, std::string_view colour)
{
    std::string points;
    std::string dots;
    for (const Report* report : reports) {
        const std::string x = number(span.x(report->time));
        const std::string y = number(rankY(plottedRank(report->count)));
        points += (points.empty() ? "" : " ") + x + "," + y;
        dots += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"" + number(kPointRadius) + "\" fill=\""
            + std::string(colour) + "\"/>\n";
    }
    // A polyline through a single point draws nothing, so the dots are what makes a lone report
    // visible. They follow the line and are painted over it.
    return "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\" points=\"" + points
        + "\"/>\n" + dots;
}

std::string legendEntry(int index, std::string_view title, std::string_view colour)
{
    // Rows are 16 units apart: index 0 has its baseline at 24 and index 1 at 40. The swatch's top
    // is 8 above the baseline, so it rests on it.
    const int y = kPlotTop + 4 + 16 * index;
    const int x = kPlotRight - 90;
    return "<rect x=\"" + number(x) + "\" y=\"" + number(y - 8) + "\" width=\"12\" height=\"8\" fill=\""
        + std::string(colour) + "\"/>\n" + svgText(x + 18, y, "start", title);
}

std::string reportRow(const Report& report)
{
    const std::optional<Engine> engine = engineNamed(report.engine);
    // A stored engine name that engineNamed does not know is shown as it stands rather than
    // dropping the row.
    const std::string_view engineText = engine ? engineTitle(*engine) : std::string_view(report.engine);
    return "<tr><td>" + utcTimeText(report.time) + "</td><td>" + htmlEscape(engineText) + "</td><td>"
        + number(report.count) + "</td><td>" + htmlEscape(rankText(report.count)) + "</td></tr>\n";
}

} // namespace

// The span covers a static array, so pointers to its entries stay valid after the call.
std::span<const InfoPage> infoPages()
{
    return kInfoPages;
}

std::string infoPage(const InfoPage& page)
{
    std::string body = "<h1>" + htmlEscape(page.caption) + "</h1>\n<p>" + htmlEscape(page.text) + "</p>\n<ul>\n";
    for (const InfoPage& other : kInfoPages)
        body += "<li><a href=\"" + htmlEscape(other.path) + "\">" + htmlEscape(other.caption) + "</a></li>\n";
    body += "</ul>\n";
    return htmlDocument(htmlEscape(page.caption), body);
}

std::string makerHomePage()
{
    return htmlDocument("rankscout 作者主页",
        "<h1>rankscout 作者主页</h1>\n<p>rankscout 是一个查看网站在 Google 和 Baidu 上排名的小工具。</p>\n"
        "<p><a href=\"/home/\">进入 rankscout 服务</a></p>\n");
}

std::string notFoundPage(std::string_view what)
{
    return htmlDocument("404 找不到页面", "<h1>404 找不到页面</h1>\n<p>" + htmlEscape(what) + "</p>\n");
}

std::string rankText(std::int32_t count)
{
    return count >= 1 && count <= kLastShownCount ? number(count) : std::string(kBeyondShownRanks);
}

std::string rankChart(const std::vector<Report>& reports)
{
    if (reports.empty())
        return {};
    // The range covers every engine's reports, so the lines share one time axis. Dereferencing the
    // results relies on the empty case having returned above.
    const auto [earliest, latest] = std::minmax_element(
        reports.begin(), reports.end(), [](const Report& a, const Report& b) { return a.time < b.time; });
    const TimeSpan span{earliest->time, latest->time};

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kChartWidth) + "\" height=\""
        + number(kChartHeight) + "\" viewBox=\"0 0 " + number(kChartWidth) + " " + number(kChartHeight) + "\">\n";
    // SVG paints in document order, so the axes come first and the lines and legend lie over the
    // grid.
    svg += axes(span);
    int legendIndex = 0;
    for (const EngineStyle& style : kEngineStyles) {
        std::vector<const Report*> engineReports;
        // A report with an unknown engine name matches no style and gets no dot, though its time
        // still counts towards the span.
        for (const Report& report : reports)
            if (engineNamed(report.engine) == style.engine)
                engineReports.push_back(&report);
        if (engineReports.empty())
            continue;
        // historyPage's reports arrive newest first, but the polyline joins points in the order
        // given. Reports with equal times keep their incoming order.
        std::stable_sort(engineReports.begin(), engineReports.end(),
            [](const Report* a, const Report* b) { return a->time < b->time; });
        svg += engineLine(engineReports, span, style.colour);
        // The index advances only for engines that have reports, so a lone second engine still
        // takes the top legend row.
        svg += legendEntry(legendIndex++, engineTitle(style.engine), style.colour);
    }
    svg += "</svg>\n";
    return svg;
}

std::string historyPage(const Track& track, const std::vector<Report>& reports)
{
    // Escaped once here, since both values go into the body and into the title.
    const std::string website = htmlEscape(track.website);
    const std::string keyword = htmlEscape(track.keyword);
    std::string body = "<h1>" + website + "</h1>\n<p>关键词：" + keyword + "</p>\n";
    if (reports.empty()) {
        body += "<p>" + std::string(kNoReports) + "</p>\n";
    } else {
        body += rankChart(reports);
        body += "<table border=\"1\" cellpadding=\"4\">\n"
                "<tr><th>时间 (UTC)</th><th>搜索引擎</th><th>计数</th><th>排名</th></tr>\n";
        for (const Report& report : reports)
            body += reportRow(report);
        body += "</table>\n";
    }
    return htmlDocument("排名历史：" + website + "（" + keyword + "）", body);
}

} // namespace standin
