#include "codepage.h"
#include "replylist.h"
#include "stringlist.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A list reply of mixed Chinese and ASCII items, about the given size in bytes.
std::string replyOfSize(std::size_t bytes)
{
    std::string reply;
    while (reply.size() < bytes)
        reply += "12|example.com|网址导航|";
    return reply;
}

void fromUtf8(benchmark::State& state)
{
    const std::string reply = replyOfSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cp936::fromUtf8(reply));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(fromUtf8)->Range(64, 1 << 22);

void toUtf8(benchmark::State& state)
{
    const std::string text = cp936::fromUtf8(replyOfSize(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(cp936::toUtf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(toUtf8)->Range(64, 1 << 22);

// A whole list reply: the check, the conversion and the split into items.
void splitReplyList(benchmark::State& state)
{
    const std::string reply = replyOfSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        StringList items;
        readReplyList(reply, items);
        benchmark::DoNotOptimize(items.count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(splitReplyList)->Range(64, 1 << 22);

} // namespace
