#pragma once

#include <chrono>

namespace fw {

// The time a page rule is handed. Rules never read a clock themselves: the
// backend reads it when an event comes and passes it in, and tests pass in
// whatever time the case needs.
using Clock = std::chrono::steady_clock;
using MonotonicTime = Clock::time_point;
using Duration = Clock::duration;

}  // namespace fw
