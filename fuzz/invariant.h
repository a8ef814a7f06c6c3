#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise of the code under fuzz ends the run like a fault would, so
// libFuzzer keeps the input that broke it.
inline void require(bool holds, const char* promise)
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", promise);
    std::abort();
}
