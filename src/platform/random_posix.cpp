#include "platform/random.h"

#include <time.h>
#include <unistd.h>

namespace platform {

std::uint32_t randomNumber() {
  std::uint32_t number = 0;
  if (getentropy(&number, sizeof number) == 0) return number;
  // A kernel too old for the call: the clock and a count.
  static std::uint32_t calls = 0;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint32_t>(now.tv_nsec) * 2654435761u ^ static_cast<std::uint32_t>(getpid()) ^ ++calls;
}

}  // namespace platform
