#pragma once

#include <cstdint>
#include <vector>

// Streaming recogniser of one fixed byte pattern. match() is fed one byte at a
// time and reports every occurrence: after a mismatch it falls back to the
// longest prefix still matched, so a byte that breaks a partial match can
// start the next one. A completed match starts over from nothing.
class Matcher {
 public:
  // data must outlive the Matcher; it is not copied.
  Matcher(const unsigned char* data, std::int32_t size);

  // True when this byte completes the pattern.
  bool match(unsigned char byte);

 private:
  std::int32_t pos = 0;  // index of the next pattern byte expected
  std::int32_t size;
  const unsigned char* data;
  std::vector<std::int32_t> fallback;  // fallback[i]: longest proper border of data[0..i]
};
