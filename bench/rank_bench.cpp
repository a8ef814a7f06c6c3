#include "memo.h"
#include "rankcheck.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Every allocation through operator new is counted, so a benchmark can report
// the most memory one page took beyond the page itself. PCRE2's own small,
// fixed-size allocations go through malloc and are not counted.
namespace {

std::atomic<std::size_t> allocated{0};
std::atomic<std::size_t> peak{0};

void* counted(void* block)
{
    if (!block)
        throw std::bad_alloc();
    const std::size_t now = allocated += malloc_usable_size(block);
    std::size_t highest = peak.load();
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {}
    return block;
}

// The replaced operator new allocates with malloc, so free is its match; GCC
// cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void uncounted(void* block)
{
    if (block)
        allocated -= malloc_usable_size(block);
    std::free(block);
}
#pragma GCC diagnostic pop

} // namespace

void* operator new(std::size_t size)
{
    return counted(std::malloc(size));
}

void operator delete(void* block) noexcept
{
    uncounted(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    uncounted(block);
}

namespace {

constexpr int kEntries = 100;

// Ordinary markup between the entries, with no entry's closing part in it.
constexpr std::string_view kFiller = "<div class=\"s\"><a href=\"http://www.example.org/path?q=1\">A title of a "
                                     "result page</a><span class=\"st\">Some words of the snippet, \xB0\xA1\xB0\xA2 "
                                     "and more of them</span></div>\n";

// A result page of the given size: its 100 entries spread evenly through
// ordinary markup, a few blockquotes among them, LF line breaks; none of the
// entries shows the website, so each one is scanned.
std::string resultPage(std::size_t size)
{
    const std::size_t perEntry = size / kEntries;
    std::string page;
    page.reserve(size + perEntry);
    for (int i = 0; i < kEntries; ++i) {
        const std::size_t end = page.size() + perEntry;
        if (i % 10 == 0)
            page += "<blockquote>" + std::string(kFiller) + "</blockquote>\n";
        page += "<h3>result</h3><font color=\"green\">www.site" + std::to_string(i) + ".com/page - 12k</font><br>\n";
        while (page.size() + kFiller.size() <= end)
            page += kFiller;
        if (page.size() < end)
            page.append(end - page.size(), ' ');
    }
    return page;
}

// 1,000 openings that nothing closes, then ordinary markup up to 1 MiB.
std::string unclosedBlockquotes()
{
    std::string page;
    for (int i = 0; i < 1000; ++i)
        page += "<blockquote>";
    return page + resultPage((std::size_t(1) << 20) - page.size());
}

// One entry opening whose closing part never comes, then ordinary markup up
// to 30 MiB.
std::string unclosedEntry()
{
    std::string page = "<font color=\"green\">";
    page.reserve(std::size_t(30) << 20);
    while (page.size() + kFiller.size() <= page.capacity())
        page += kFiller;
    return page;
}

// What the rank check does with one page that has arrived: prepare and scan.
void checkPage(Memo& memo, const std::string& page, RankTally& tally)
{
    preparePage(memo, page);
    scanPage(memo.text(), engineNamed("google"), "example.com", tally);
}

void reportPage(benchmark::State& state, const std::string& page)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    state.SetLabel(std::to_string(page.size() >> 10) + " KiB");
}

void measure(benchmark::State& state, const std::string& page)
{
    Memo memo;
    RankTally tally;
    for (auto _ : state) {
        tally = {};
        checkPage(memo, page, tally);
        benchmark::DoNotOptimize(tally.count);
    }
    // One more page, outside the timing, for the memory it takes: the memo
    // still holds the last page's text when the next one arrives.
    const std::size_t before = allocated.load();
    peak = before;
    tally = {};
    checkPage(memo, page, tally);
    state.counters["entries"] = tally.count;
    state.counters["peak_per_page"] = double(peak.load() - before) / double(page.size());
    reportPage(state, page);
}

void preparedAndScanned(benchmark::State& state)
{
    measure(state, resultPage(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(preparedAndScanned)->Arg(200 << 10)->Arg(1 << 20)->Arg(8 << 20)->Arg(30 << 20)->Unit(benchmark::kMicrosecond);

void unclosedBlockquotesPage(benchmark::State& state)
{
    measure(state, unclosedBlockquotes());
}
BENCHMARK(unclosedBlockquotesPage)->Unit(benchmark::kMicrosecond);

void unclosedEntryPage(benchmark::State& state)
{
    measure(state, unclosedEntry());
}
BENCHMARK(unclosedEntryPage)->Unit(benchmark::kMicrosecond);

// The same bytes copied once: the floor the figures above compare with.
void memcpyPage(benchmark::State& state)
{
    const std::string page = resultPage(static_cast<std::size_t>(state.range(0)));
    std::string copy(page.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), page.data(), page.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    reportPage(state, page);
}
BENCHMARK(memcpyPage)->Arg(200 << 10)->Arg(1 << 20)->Arg(8 << 20)->Arg(30 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
