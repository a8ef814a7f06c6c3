#pragma once

#include "engines.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The engines' result pages, as the client fetches and scans them.
namespace standin {

inline constexpr int kResultsPerPage = 100;
// The offset of the last page there is.
inline constexpr std::int32_t kLastOffset = 900;
// Every entry whose rank is a multiple of this has a decoy in a blockquote
// before it, which a client that deletes blockquotes never counts.
inline constexpr int kDecoyInterval = 17;

// Whether a page starts at offset: 0 to kLastOffset, in steps of a page.
bool isPageOffset(std::int32_t offset);

// What an entry shows for a website: "www." + website + "/", without a second
// "www." when it starts with one already.
std::string displayedAddress(std::string_view website);

// One result page in code page 936, of kResultsPerPage entries ranked offset + 1
// onwards; the keyword and websites are UTF-8. An entry at a rank placements
// gives (up to kLastPagedRank) shows its website; every other entry shows a
// filler address that holds none of the websites of placements. A website
// that is part of another's displayed address, such as "ample.com" of
// "www.example.com/", is also found at that one's entry when it comes first.
std::string resultPage(
    Engine engine, std::string_view keyword, std::int32_t offset, const std::map<std::string, int>& placements);

} // namespace standin
