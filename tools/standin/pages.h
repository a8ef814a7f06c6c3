#pragma once

#include "records.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The service's own pages, UTF-8 HTML.
namespace standin {

// A small page of the service: its path, the caption of its status-bar link,
// and its one paragraph. The service's home page comes first.
struct InfoPage {
    std::string_view path;
    std::string_view caption;
    std::string_view text;
};

std::span<const InfoPage> infoPages();
std::string infoPage(const InfoPage& page);

// The maker's home page, at "/".
std::string makerHomePage();

// The page of a 404: what was not found, as plain text.
std::string notFoundPage(std::string_view what);

// The rank as the client shows it: the count from 1 to 199, "200名外" otherwise.
std::string rankText(std::int32_t count);

// The ranks of the reports over time as inline SVG, one line per engine.
std::string rankChart(const std::vector<Report>& reports);

// A track's history: its website and keyword, the chart and a table of the
// reports as given (newest first), or a line saying there are none.
std::string historyPage(const Track& track, const std::vector<Report>& reports);

} // namespace standin
