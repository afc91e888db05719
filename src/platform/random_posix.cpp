#include <time.h>
#include <unistd.h>

#include <cstddef>

#include "platform/random.h"

namespace platform {

std::uint32_t randomNumber() {
  // Drawn from the system 64 at a time (the most one call gives): a run
  // takes one for each output it replaces, and a call each costs more than
  // the name it makes.
  constexpr std::size_t kDrawn = 64;
  static std::uint32_t drawn[kDrawn];
  static std::size_t next = kDrawn;
  if (next == kDrawn && getentropy(drawn, sizeof drawn) == 0) next = 0;
  if (next < kDrawn) {
    const std::uint32_t number = drawn[next];
    drawn[next++] = 0;  // given out once only
    return number;
  }
  // A kernel too old for the call: the clock and a count.
  static std::uint32_t calls = 0;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint32_t>(now.tv_nsec) * 2654435761u ^ static_cast<std::uint32_t>(getpid()) ^ ++calls;
}

}  // namespace platform
