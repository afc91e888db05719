// A clock that only runs forward, for timing what a person waits for.
// One implementation per platform: clock_posix.cpp, clock_win32.cpp.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds from an arbitrary start; never goes back, whatever is done to
// the wall clock.
std::int64_t monotonicMilliseconds();

}  // namespace platform
