// PairFinder's portable path: eight places a step in a 64-bit word, plain
// C++ on any processor and of either byte order.
#include <cstdint>
#include <cstring>

#include "convert/pair_set.h"

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

std::uint64_t load(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// 0x80 in each byte of v that is zero, nothing elsewhere: the sum of the low
// seven bits with 0x7F carries into the top bit exactly where one is set, and
// cannot carry into the next byte.
std::uint64_t zeroBytes(std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); }

template <std::size_t K>
std::size_t search(const PairSet& set, const unsigned char* data, std::size_t n) {
  std::uint64_t first[K], second[K];
  for (std::size_t k = 0; k < K; ++k) {
    first[k] = set.first[k] * kOnes;
    second[k] = set.second[k] * kOnes;
  }
  std::size_t i = 0;
  // A step looks at places i to i + 7, whose pairs reach data[i + 8].
  for (; i + 9 <= n; i += 8) {
    const std::uint64_t here = load(data + i);
    const std::uint64_t next = load(data + i + 1);
    std::uint64_t hits = 0;
    // A place holds pair k where both differences are zero, so where their OR is.
    for (std::size_t k = 0; k < K; ++k) hits |= zeroBytes((here ^ first[k]) | (next ^ second[k]));
    // Which byte of the word comes first depends on the byte order; the
    // bytes themselves tell, and a pair is sure to be among these eight.
    if (hits) return set.findFrom(data, i, n);
  }
  return set.findFrom(data, i, n);
}

}  // namespace

PairSearch portableSearch(std::size_t count) {
  static constexpr PairSearch searches[] = {search<1>, search<2>, search<3>, search<4>};
  return searchForCount(searches, count);
}
