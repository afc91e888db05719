/*
 * Joins the monotonic clock's seconds and nanoseconds into whole milliseconds: 2 s and 345678901
 * ns give 2345.
 */
#include <time.h>

#include "platform/clock.h"

namespace platform {

std::int64_t monotonicMilliseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace platform
