#pragma once

#include "endpoints.h"

#include <cstdint>
#include <string>
#include <string_view>

class Memo;

// One of the two search engines a rank is checked on.
struct Engine {
    // "google" or "baidu": what the rank report names.
    std::string_view name;
    // The host of its result pages, one of the endpoints.
    std::string Endpoints::*host;
    // The path and query of a result page: "%s" takes the keyword, "%d" the
    // offset of the page's first result.
    std::string_view pageTemplate;
    // A result entry is the result pattern opening "(.*?)" closing, letters in
    // either case: the opening, then the shortest text up to the closing,
    // which is the displayed address the website is looked for in.
    std::string_view entryOpening;
    std::string_view entryClosing;
};

// The engine of a name, compared byte for byte; a name of no engine is a fault
// of the caller (std::logic_error).
const Engine& engineNamed(std::string_view name);

// The results on one page, and the offset of each page's first result.
inline constexpr int kResultsPerPage = 100;
// Pages fetched at most for one keyword.
inline constexpr int kPagesPerCheck = 2;

// A result page's address on the engine's host in endpoints(): the keyword as
// its own code page 936 bytes, percent-encoded, and the offset in decimal.
std::string resultPageAddress(const Engine& engine, std::string_view keyword, std::int32_t offset);

// What one keyword's check has found so far, over the pages scanned.
struct RankTally {
    // The result entries counted; the entry holding the website is counted.
    std::int32_t count = 0;
    bool found = false;
};

// Every "<blockquote>" up to the nearest "</blockquote>" after it, both tags
// included, deleted from left to right, in place: the text only shrinks. Tags
// in other letter case or with attributes stay.
void deleteBlockquotes(std::string& text);

// A page as it arrived, made ready to scan: loaded into the memo, then its
// blockquotes deleted. The memo then holds the prepared text.
void preparePage(Memo& memo, std::string_view page);
// The same for a page in its receive stream, which the memo takes: its buffer
// becomes the text or is freed as soon as the memo holds the page's text.
void prepareReceivedPage(Memo& memo, std::string&& received);

// Counts the entries of a prepared page into the tally, one after the other,
// each search starting where the last entry ended, until one whose displayed
// address holds the website byte for byte. An empty website is in no entry.
void scanPage(std::string_view text, const Engine& engine, std::string_view website, RankTally& tally);
