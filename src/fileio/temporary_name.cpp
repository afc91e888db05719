#include "fileio/temporary_name.h"

#include <cstdio>

#include "platform/random.h"
#include "platform/system.h"

std::uint32_t (*TemporaryName::randomPart)() = platform::randomNumber;

std::string TemporaryName::next() {
  static const unsigned long process = platform::processId();
  char name[64];
  std::snprintf(name, sizeof name, "vantor-%lu-%08lx.tmp", process, static_cast<unsigned long>(randomPart()));
  return name;
}
