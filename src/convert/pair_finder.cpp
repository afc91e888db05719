/*
 * Turns the given pairs into lookup tables and picks a search path once, in the constructor, so
 * that the two-argument find() is a single call through a stored pointer.
 */
#include "convert/pair_finder.h"

#include <stdexcept>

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
    // Pair k owns bit k in both tables: 00 FF and 00 51 as pairs 0 and 1 give firstOf[0x00] = 3
    // but secondOf[0xFF] = 1.
    set_.firstOf[pair[0]] |= static_cast<std::uint8_t>(1u << k);
    set_.secondOf[pair[1]] |= static_cast<std::uint8_t>(1u << k);
  }
  // Without this, a count of 0 would leave best_ null for find() to call.
  if (set_.count == 0) throw std::invalid_argument("PairFinder: no pairs");
  best_ = best().search(set_.count);
}

std::size_t PairFinder::find(const unsigned char* data, std::size_t n, const Path& path) const {
  const PairSearch search = path.search(set_.count);
  if (!search) throw std::invalid_argument("PairFinder: path not available");
  return search(set_, data, n);
}

const PairFinder::Path& PairFinder::best() {
  const Path* found = &kPaths[0];  // the portable path, in every build
  for (const Path& path : kPaths) {
    if (available(path)) found = &path;
  }
  return *found;
}
