/*
 * Tells Intel processors from others by CPUID; non-x86 builds answer false.
 */
#include "platform/processor.h"

namespace platform {

bool skewedCopiesAreFast() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_is("intel");
#else
  return false;
#endif
}

}  // namespace platform
