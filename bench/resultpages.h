#pragma once

// Generated result pages of the two engines, for the benchmarks.

#include "rankcheck.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace resultpages {

inline constexpr int kEntries = 100;
inline constexpr std::size_t kMiB = std::size_t(1) << 20;

// Ordinary markup between the entries, with no entry's closing part in it.
inline constexpr std::string_view kFiller
    = "<div class=\"s\"><a href=\"http://www.example.org/path?q=1\">A title of a "
      "result page</a><span class=\"st\">Some words of the snippet, \xB0\xA1\xB0\xA2 "
      "and more of them</span></div>";

// The markup of one engine's result pages, with their line breaks.
struct Markup {
    const Engine& engine;
    std::string_view lineBreak;

    // Entry n, or the entry that shows the website.
    std::string entry(int n, bool showsWebsite) const
    {
        const std::string number = std::to_string(n);
        if (engine.name == "google")
            return "<h3>result</h3><font color=\"green\">"
                + (showsWebsite ? std::string("www.example.com/page") : "www.site" + number + ".com/page")
                + " - 12k</font><br>" + std::string(lineBreak);
        return "<td><font color=#008000>" + (showsWebsite ? std::string("www.example.com/") : "site" + number + ".cn/")
            + " 2026-12-01</font></td>" + std::string(lineBreak);
    }

    std::string line() const { return std::string(kFiller) + std::string(lineBreak); }

    // Entry n; every tenth comes after a blockquote quoting an entry that shows
    // the website, so a blockquote left in place changes the answer.
    std::string quotedBefore(int n, bool showsWebsite) const
    {
        std::string text;
        if (n % 10 == 0)
            text = "<blockquote>" + entry(n, true) + line() + "</blockquote>" + std::string(lineBreak);
        return text + entry(n, showsWebsite);
    }
};

// Where the entries are on a page, and whether the last one shows the website.
enum class Placement { last, absent, dense };

// A result page of exactly the given size: 100 entries spread evenly through
// ordinary markup, or for a dense page entries back to back up to its end.
inline std::string resultPage(const Markup& markup, Placement placement, std::size_t size)
{
    std::string page;
    page.reserve(size);
    if (placement == Placement::dense) {
        // Each entry goes in only when the one showing the website still fits after it.
        for (int n = 0;; ++n) {
            const std::string ordinary = markup.quotedBefore(n, false);
            if (page.size() + ordinary.size() + markup.quotedBefore(n + 1, true).size() > size) {
                page += markup.quotedBefore(n, true);
                break;
            }
            page += ordinary;
        }
    } else {
        const std::string line = markup.line();
        for (int n = 0; n < kEntries; ++n) {
            const std::size_t end = size * (n + 1) / kEntries;
            page += markup.quotedBefore(n, placement == Placement::last && n == kEntries - 1);
            while (page.size() + line.size() <= end)
                page += line;
        }
    }
    page.append(size - page.size(), ' ');
    return page;
}

} // namespace resultpages
