// rand_s is the C runtime's door to the system's random source.
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include "platform/random.h"

namespace platform {

std::uint32_t randomNumber() {
  unsigned int number = 0;
  if (rand_s(&number) == 0) return number;
  static std::uint32_t calls = 0;
  return static_cast<std::uint32_t>(GetTickCount64()) * 2654435761u ^ GetCurrentProcessId() ^ ++calls;
}

}  // namespace platform
