#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

// The first two bytes of each of 1 to 4 patterns a scan watches for.
class PairFinder {
 public:
  enum class Path { portable, sse2, avx2 };
  explicit PairFinder(std::initializer_list<std::array<unsigned char, 2>> pairs);
  // The first index i in [0, n) where a watched pattern can begin: data[i] is the first byte of a
  // watched pair and either i + 1 < n and data[i + 1] is that pair's second byte, or i == n - 1.
  // n when there is none.
  std::size_t find(const unsigned char* data, std::size_t n) const;
  std::size_t find(const unsigned char* data, std::size_t n, Path path) const;
  static bool available(Path path);

 private:
  bool first_[256] = {};
  bool pair_[256][256] = {};
};
