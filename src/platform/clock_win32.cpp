/*
 * Reads the 64-bit tick count, since a 32-bit one wraps after about 49.7 days.
 */
#include <windows.h>

#include "platform/clock.h"

namespace platform {

std::int64_t monotonicMilliseconds() { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace platform
