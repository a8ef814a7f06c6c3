// The rank check's work on one result page that has arrived, preparing it in the
// memo and scanning it for the website, next to a plain PCRE2 JIT pass over the
// same page: the blockquote pattern substituted away globally, then the result
// pattern matched entry after entry, PCRE2's default limits, its patterns
// compiled once. The goal: preparation and scan within 1.3 times the plain pass
// on 1 MiB and 8 MiB pages, and the time growing linearly with the page up to
// the memo's 32 MiB; on pathological pages the check still gives its answer
// where the plain pass may fail.
#include "memo.h"
#include "rankcheck.h"
#include "resultpages.h"

#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

using namespace resultpages;

constexpr std::string_view kWebsite = "example.com";
// An ordinary 1 MiB page, then 1,000 blockquote openings spread through the next
// MiB, every tenth followed by an entry, and nothing closing them: each opening
// and all after it stay.
std::string unclosedBlockquotes()
{
    const Markup markup{engineNamed("google"), "\r\n"};
    std::string page = resultPage(markup, Placement::absent, kMiB);
    constexpr int kOpenings = 1000;
    const std::string line = markup.line();
    for (int i = 0; i < kOpenings; ++i) {
        const std::size_t end = kMiB + kMiB * (i + 1) / kOpenings;
        page += "<blockquote>";
        if (i % 10 == 9)
            page += markup.entry(kEntries + i / 10, false);
        do
            page += line;
        while (page.size() + line.size() <= end);
    }
    return page;
}

// One entry opening whose closing part never comes, then ordinary markup up
// to 30 MiB.
std::string unclosedEntry()
{
    const Markup markup{engineNamed("google"), "\r\n"};
    const std::string line = markup.line();
    std::string page = "<font color=\"green\">";
    while (page.size() + line.size() <= 30 * kMiB)
        page += line;
    return page;
}

struct Case {
    std::string name;
    std::string_view engine;
    std::function<std::string()> make;
};

// Each page is made when its first benchmark runs and kept for the others.
const std::string& pageOf(const Case& c)
{
    static std::map<std::string, std::string> pages;
    const auto [at, added] = pages.try_emplace(c.name);
    if (added)
        at->second = c.make();
    return at->second;
}

// What a path answers for a page, or why it gave no answer.
struct Answer {
    RankTally tally = {};
    std::string error;
};

// What the rank check does with one page that has arrived in its receive
// stream: prepare and scan.
void checkPage(Memo& memo, std::string&& received, const Engine& engine, RankTally& tally)
{
    prepareReceivedPage(memo, std::move(received));
    scanPage(memo.text(), engine, kWebsite, tally);
}

Answer checkedPage(const std::string& page, const Engine& engine)
{
    Memo memo;
    Answer answer;
    try {
        checkPage(memo, std::string(page), engine, answer.tally);
    } catch (const std::exception& error) {
        answer.error = error.what();
    }
    return answer;
}

std::string errorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    return length < 0 ? "PCRE2 error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer));
}

template <auto release>
struct Releasing {
    void operator()(auto* object) const { release(object); }
};
using Code = std::unique_ptr<pcre2_code, Releasing<pcre2_code_free>>;
using MatchData = std::unique_ptr<pcre2_match_data, Releasing<pcre2_match_data_free>>;

// The page run through PCRE2 directly: blockquotes substituted away into a
// buffer the size of the page, then the result pattern matched over what is
// left, each search from where the last match ended.
class PlainPass {
public:
    PlainPass(const Engine& engine, std::size_t pageSize)
        : blockquote_(compiled("<blockquote>.*?</blockquote>", PCRE2_DOTALL)),
          entry_(compiled(std::string(engine.entryOpening) + "(.*?)" + std::string(engine.entryClosing),
              PCRE2_CASELESS | PCRE2_DOTALL)),
          blockquoteMatch_(pcre2_match_data_create_from_pattern(blockquote_.get(), nullptr)),
          entryMatch_(pcre2_match_data_create_from_pattern(entry_.get(), nullptr)),
          kept_(pageSize + 1)
    {
    }

    Answer run(std::string_view page, std::string_view website)
    {
        PCRE2_SIZE length = kept_.size();
        const int deleted = pcre2_substitute(blockquote_.get(), reinterpret_cast<PCRE2_SPTR>(page.data()), page.size(),
            0, PCRE2_SUBSTITUTE_GLOBAL, blockquoteMatch_.get(), nullptr, reinterpret_cast<PCRE2_SPTR>(""), 0,
            kept_.data(), &length);
        if (deleted < 0)
            return {.error = errorText(deleted)};
        Answer answer;
        for (PCRE2_SIZE from = 0;;) {
            const int matched = pcre2_match(entry_.get(), kept_.data(), length, from, 0, entryMatch_.get(), nullptr);
            if (matched == PCRE2_ERROR_NOMATCH)
                return answer;
            if (matched < 0)
                return {.error = errorText(matched)};
            ++answer.tally.count;
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(entryMatch_.get());
            const std::string_view address(
                reinterpret_cast<const char*>(kept_.data()) + ovector[2], ovector[3] - ovector[2]);
            if (!website.empty() && address.find(website) != std::string_view::npos) {
                answer.tally.found = true;
                return answer;
            }
            from = ovector[1];
        }
    }

private:
    // The patterns are the benchmark's own: one that does not compile, or would
    // run without the JIT, makes the figures meaningless.
    static Code compiled(const std::string& pattern, std::uint32_t options)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        Code code(pcre2_compile(
            reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, nullptr));
        if (!code || (error = pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE)) != 0)
            throw std::runtime_error(pattern + ": " + errorText(error));
        return code;
    }

    Code blockquote_;
    Code entry_;
    MatchData blockquoteMatch_;
    MatchData entryMatch_;
    std::vector<PCRE2_UCHAR> kept_;
};

// Checks once, outside the timing, that both paths give the page the same
// answer. A path that gives none reports its error; the other path, with
// nothing to compare with, is measured all the same.
bool agree(benchmark::State& state, const Answer& own, const Answer& other)
{
    if (!own.error.empty())
        state.SkipWithError(own.error.c_str());
    else if (other.error.empty() && (own.tally.count != other.tally.count || own.tally.found != other.tally.found))
        state.SkipWithError("counts differ");
    return !state.error_occurred();
}

void report(benchmark::State& state, const std::string& page, const RankTally& tally)
{
    state.counters["entries"] = tally.count;
    state.counters["found"] = tally.found;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    state.SetLabel(std::to_string(page.size() >> 10) + " KiB");
}

void plainPcre2(benchmark::State& state, const Case& c)
{
    const std::string& page = pageOf(c);
    const Engine& engine = engineNamed(c.engine);
    PlainPass pass(engine, page.size());
    Answer answer = pass.run(page, kWebsite);
    if (!agree(state, answer, checkedPage(page, engine)))
        return;
    for (auto _ : state) {
        answer = pass.run(page, kWebsite);
        benchmark::DoNotOptimize(answer.tally.count);
    }
    report(state, page, answer.tally);
}

void prepareAndScan(benchmark::State& state, const Case& c)
{
    const std::string& page = pageOf(c);
    const Engine& engine = engineNamed(c.engine);
    if (!agree(state, checkedPage(page, engine), PlainPass(engine, page.size()).run(page, kWebsite)))
        return;
    Memo memo;
    RankTally tally;
    for (auto _ : state) {
        // Each page arrives in a stream of its own, which the check takes into
        // a memo of its own; the window's memo takes the text afterwards and
        // frees the last page's, apart from the work, as the window does.
        state.PauseTiming();
        std::string received = page;
        Memo prepared;
        state.ResumeTiming();
        tally = {};
        checkPage(prepared, std::move(received), engine, tally);
        benchmark::DoNotOptimize(tally.count);
        state.PauseTiming();
        memo = std::move(prepared);
        state.ResumeTiming();
    }
    // One more page, outside the timing, for the memory it takes beyond its
    // stream: the memo still holds the last page's text when the next arrives.
    std::string received = page;
    const std::size_t before = allocated.load();
    peak = before;
    tally = {};
    checkPage(memo, std::move(received), engine, tally);
    state.counters["peak_per_page"] = double(peak.load() - before) / double(page.size());
    report(state, page, tally);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    const auto add = [&all](
                         std::string_view engine, Placement placement, std::string_view lineBreak, std::size_t size) {
        static constexpr std::string_view kPlacements[] = {"last", "absent", "dense"};
        const std::string name = std::string(engine) + "/" + std::string(kPlacements[int(placement)])
            + (lineBreak == "\n" ? "/lf/" : "/") + std::to_string(size / kMiB) + "MiB";
        all.push_back({name, engine, [=] { return resultPage({engineNamed(engine), lineBreak}, placement, size); }});
    };
    for (const std::string_view engine : {"google", "baidu"})
        for (const Placement placement : {Placement::last, Placement::absent, Placement::dense})
            for (const std::size_t size : {kMiB, 8 * kMiB})
                add(engine, placement, "\r\n", size);
    for (const std::size_t size : {kMiB, 8 * kMiB})
        add("google", Placement::last, "\n", size);
    // The memo's capacity: a page with CR LF breaks fits it exactly.
    for (const std::size_t size : {16 * kMiB, Memo::kCapacity})
        add("google", Placement::absent, "\r\n", size);
    all.push_back({"unclosedBlockquotes", "google", unclosedBlockquotes});
    all.push_back({"unclosedEntry", "google", unclosedEntry});
    return all;
}

const bool registered = [] {
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark(("plainPcre2/" + c.name).c_str(), plainPcre2, c)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("prepareAndScan/" + c.name).c_str(), prepareAndScan, c)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
