#pragma once

#include <cstddef>
#include <cstdint>

// What the search paths of PairFinder share: the watched pairs, and tables
// for checking one place byte by byte.
struct PairSet {
  static constexpr std::size_t kMaxPairs = 4;

  std::size_t count = 0;  // 1 to kMaxPairs distinct pairs
  unsigned char first[kMaxPairs] = {};
  unsigned char second[kMaxPairs] = {};
  // Bit k is set where the byte is pair k's first (second) byte, so a pair
  // starts at p when firstOf[p[0]] & secondOf[p[1]].
  std::uint8_t firstOf[256] = {};
  std::uint8_t secondOf[256] = {};

  // The first place in [from, n) where a watched pattern can begin, or n;
  // byte by byte, for the ends of spans that a wider step does not fit.
  std::size_t findFrom(const unsigned char* data, std::size_t from, std::size_t n) const {
    if (from >= n) return n;
    for (std::size_t i = from; i + 1 < n; ++i) {
      if (firstOf[data[i]] & secondOf[data[i + 1]]) return i;
    }
    return firstOf[data[n - 1]] ? n - 1 : n;
  }
};

// One way of doing PairFinder::find for a PairSet of a given count.
using PairSearch = std::size_t (*)(const PairSet& set, const unsigned char* data, std::size_t n);

// Each path's search for a set of count pairs (1 to kMaxPairs), or null where
// this build lacks the path or this processor cannot run it. Each lives in a
// file of its own, which holds the search only where the compiler builds for
// that path's processor. PairFinder::kPaths lists them.
PairSearch portableSearch(std::size_t count);
PairSearch sse2Search(std::size_t count);
PairSearch avx2Search(std::size_t count);
PairSearch neonSearch(std::size_t count);

// searches[count - 1], the search for count pairs; null for a count out of range.
inline PairSearch searchForCount(const PairSearch (&searches)[PairSet::kMaxPairs], std::size_t count) {
  return count >= 1 && count <= PairSet::kMaxPairs ? searches[count - 1] : nullptr;
}
