#pragma once

#include "fakeserver.h"

#include <cstddef>
#include <functional>

// Runs action from the event loop once server has received count requests, so
// inside the wait of whatever request is in flight then; afterwards, or after
// ten seconds without those requests, it opens gate. Sets ran when it ran.
void whenRequested(
    const FakeServer& server, std::size_t count, ReplyGate& gate, bool& ran, std::function<void()> action);
