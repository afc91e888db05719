#include "fileio/temporary_name.h"

#include <cstdio>

#include "platform/system.h"

std::string temporaryName(std::uint32_t random) {
  static const unsigned long process = platform::processId();
  char name[64];
  std::snprintf(name, sizeof name, "vantor-%lu-%08lx.tmp", process, static_cast<unsigned long>(random));
  return name;
}
