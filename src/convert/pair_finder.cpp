#include "convert/pair_finder.h"

PairFinder::PairFinder(std::initializer_list<std::array<unsigned char, 2>> pairs) {
  for (const auto& p : pairs) {
    first_[p[0]] = true;
    pair_[p[0]][p[1]] = true;
  }
}

std::size_t PairFinder::find(const unsigned char* data, std::size_t n) const {
  return find(data, n, Path::portable);
}

std::size_t PairFinder::find(const unsigned char* data, std::size_t n, Path) const {
  for (std::size_t i = 0; i < n; ++i) {
    if (!first_[data[i]]) continue;
    if (i + 1 == n || pair_[data[i]][data[i + 1]]) return i;
  }
  return n;
}

bool PairFinder::available(Path path) { return path == Path::portable; }
