/*
 * Counts cores from the process's affinity mask; SignalsBlocked blocks nothing here.
 */
#include <windows.h>

#include "platform/threads.h"

namespace platform {

unsigned usableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  unsigned count = 0;
  // Each pass clears the lowest set bit: 1011, 1010, 1000, 0 counts 3.
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

SignalsBlocked::SignalsBlocked() : before_() {}

SignalsBlocked::~SignalsBlocked() {}

}  // namespace platform
