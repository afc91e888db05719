// The name an output has in its folder until it is complete, where it cannot
// be written without one: "vantor-<process>-<random>.tmp", so that README's
// pattern for what a killed run leaves, vantor-*.tmp, finds every one.
#pragma once

#include <cstdint>
#include <string>

class TemporaryName {
 public:
  // A fresh name: the process number and 8 hex digits of the random part.
  static std::string next();

  // Where the random part comes from: the system's random source, so that
  // neither a stale file of an earlier run with the same process number nor
  // anyone else can foresee and take the names a run tries. Tests fix it.
  static std::uint32_t (*randomPart)();
};
