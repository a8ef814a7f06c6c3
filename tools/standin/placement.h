#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Where the stand-in's result pages place the tracked websites of a keyword.
// A rank follows from the engine's name ("google" or "baidu"), the keyword and
// the website alone (keyword and website as UTF-8), so a test knows it before
// it asks. Ranks run from 1 up and a result page holds 100 of them, but only
// the first two pages, up to kLastPagedRank, show placed websites: a website
// placed at a rank above 200 is on no page at all.
namespace standin {

// Ranks are spread over 1 .. kRankSpread: some on the first page, some on the
// second and some beyond both.
inline constexpr int kRankSpread = 260;
inline constexpr int kLastPagedRank = 200;

inline constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
inline constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = kFnvOffsetBasis)
{
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= kFnvPrime;
    }
    return hash;
}

// The rank a website takes when no other website of the keyword is there
// before it: 1 + FNV-1a 64 of engine "\0" keyword "\0" website, modulo the spread.
constexpr int placedRank(std::string_view engine, std::string_view keyword, std::string_view website)
{
    constexpr std::string_view separator("\0", 1);
    std::uint64_t hash = fnv1a64(engine);
    hash = fnv1a64(separator, hash);
    hash = fnv1a64(keyword, hash);
    hash = fnv1a64(separator, hash);
    hash = fnv1a64(website, hash);
    return 1 + static_cast<int>(hash % kRankSpread);
}

// The rank of each distinct website. Websites are placed in byte order; one
// whose rank is taken moves on to the next free rank, which may lie beyond
// kRankSpread.
inline std::map<std::string, int> placeWebsites(
    std::string_view engine, std::string_view keyword, const std::vector<std::string>& websites)
{
    const std::set<std::string> ordered(websites.begin(), websites.end());
    std::set<int> taken;
    std::map<std::string, int> ranks;
    for (const std::string& website : ordered) {
        int rank = placedRank(engine, keyword, website);
        while (taken.contains(rank))
            ++rank;
        taken.insert(rank);
        ranks.emplace(website, rank);
    }
    return ranks;
}

} // namespace standin
