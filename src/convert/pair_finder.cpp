#include "convert/pair_finder.h"

#include <stdexcept>

namespace {

PairSearch searchFor(PairFinder::Path path, std::size_t count) {
  switch (path) {
    case PairFinder::Path::portable: return portableSearch(count);
    case PairFinder::Path::sse2: return sse2Search(count);
    case PairFinder::Path::avx2: return avx2Search(count);
  }
  return nullptr;
}

}  // namespace

PairFinder::PairFinder(std::initializer_list<std::array<unsigned char, 2>> pairs) {
  for (const auto& pair : pairs) {
    bool seen = false;
    for (std::size_t k = 0; k < set_.count; ++k) {
      seen = seen || (set_.first[k] == pair[0] && set_.second[k] == pair[1]);
    }
    if (seen) continue;
    if (set_.count == PairSet::kMaxPairs) throw std::invalid_argument("PairFinder: too many pairs");
    const std::size_t k = set_.count++;
    set_.first[k] = pair[0];
    set_.second[k] = pair[1];
    set_.firstOf[pair[0]] |= static_cast<std::uint8_t>(1u << k);
    set_.secondOf[pair[1]] |= static_cast<std::uint8_t>(1u << k);
  }
  if (set_.count == 0) throw std::invalid_argument("PairFinder: no pairs");
  for (Path path : {Path::portable, Path::sse2, Path::avx2}) {
    const PairSearch search = searchFor(path, set_.count);
    searches_[static_cast<std::size_t>(path)] = search;
    if (search) best_ = search;  // the paths are listed slowest first
  }
}

std::size_t PairFinder::find(const unsigned char* data, std::size_t n, Path path) const {
  const PairSearch search = searches_[static_cast<std::size_t>(path)];
  if (!search) throw std::invalid_argument("PairFinder: path not available");
  return search(set_, data, n);
}

bool PairFinder::available(Path path) { return searchFor(path, 1) != nullptr; }
