#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "convert/pair_set.h"

// The first two bytes of each of 1 to 4 patterns a scan watches for.
//
// While the patterns' matchers are idle, the scan may pass in bulk every byte
// before the place find() gives: a pattern can begin only where its first two
// bytes stand together, or at the last byte of a span whose next byte is not
// known yet.
class PairFinder {
 public:
  // One way of searching: its name, and its search for a number of pairs,
  // which gives null where this build lacks the path or this processor cannot
  // run it.
  struct Path {
    const char* name;
    PairSearch (*search)(std::size_t count);
  };
  // Every path, slowest first; find() takes the last one available. The
  // tests and the benchmarks go through this list too.
  static constexpr std::array<Path, 4> kPaths = {{
      {"portable", portableSearch},
      {"sse2", sse2Search},  // x86-64
      {"avx2", avx2Search},  // x86-64, where the processor has it
      {"neon", neonSearch},  // aarch64
  }};

  // 1 to kMaxPairs pairs; a pair given twice is watched once.
  explicit PairFinder(std::initializer_list<std::array<unsigned char, 2>> pairs);

  // The first index i in [0, n) where a watched pattern can begin: data[i] is the first byte of a
  // watched pair and either i + 1 < n and data[i + 1] is that pair's second byte, or i == n - 1.
  // n when there is none. Only data[0, n) is read.
  std::size_t find(const unsigned char* data, std::size_t n) const { return best_(set_, data, n); }
  // The same through one path, which must be available(); for tests and benchmarks.
  std::size_t find(const unsigned char* data, std::size_t n, const Path& path) const;

  // Whether this build has the path and this processor can run it.
  static bool available(const Path& path) { return path.search(1) != nullptr; }
  // The path find() takes.
  static const Path& best();

 private:
  PairSet set_;
  PairSearch best_ = nullptr;
};
