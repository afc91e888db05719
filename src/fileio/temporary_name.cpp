#include "fileio/temporary_name.h"

#include <string>

#include "platform/system.h"

std::string temporaryName(std::uint32_t random) {
  // Put together by hand: a run makes one for each output it replaces.
  static const std::string prefix = "vantor-" + std::to_string(platform::processId()) + "-";
  static const char kHex[] = "0123456789abcdef";
  char tail[] = "00000000.tmp";
  for (int at = 7; at >= 0; --at, random >>= 4) tail[at] = kHex[random & 0xF];
  return prefix + tail;
}
