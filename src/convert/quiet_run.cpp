#include "convert/quiet_run.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "convert/matcher.h"

namespace {

const unsigned char* find(const unsigned char* from, const unsigned char* end, unsigned char byte) {
  const void* found = std::memchr(from, byte, static_cast<std::size_t>(end - from));
  return found ? static_cast<const unsigned char*>(found) : end;
}

}  // namespace

QuietRun::QuietRun(std::initializer_list<const Matcher*> matchers) {
  if (matchers.size() > kMaxMatchers) throw std::logic_error("QuietRun: too many matchers");
  std::array<const unsigned char*, kMaxMatchers> patterns{};
  std::size_t count = 0;
  for (const Matcher* m : matchers) {
    if (m->patternSize() < 2) throw std::logic_error("QuietRun: pattern too short");
    patterns[count++] = m->pattern();
    isFirst_[m->pattern()[0]] = true;
  }
  // Every search costs a memchr call per occurrence of its key, so the fewest
  // keys win: the end of track (00 FF) and tempo (FF 51) both key on FF.
  std::size_t best = 0, bestKeys = kMaxMatchers + 1;
  for (std::size_t choice = 0; choice < (std::size_t{1} << count); ++choice) {
    bool seen[256] = {};
    std::size_t keys = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const unsigned char key = patterns[k][(choice >> k) & 1];
      keys += seen[key] ? 0 : 1;
      seen[key] = true;
    }
    if (keys < bestKeys) best = choice, bestKeys = keys;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned char* p = patterns[k];
    if ((best >> k) & 1) {
      addPair(p[1], {-1, p[0]});
    } else {
      addPair(p[0], {+1, p[1]});
    }
  }
  // A search for more pairs tends to stop sooner, and so bounds the others.
  std::stable_sort(searches_.begin(), searches_.begin() + searchCount_,
                   [](const Search& a, const Search& b) { return a.pairCount > b.pairCount; });
}

void QuietRun::addPair(unsigned char key, Pair pair) {
  std::size_t s = 0;
  while (s < searchCount_ && searches_[s].key != key) ++s;
  if (s == searchCount_) searches_[searchCount_++].key = key;
  searches_[s].pairs[searches_[s].pairCount++] = pair;
}

std::size_t QuietRun::length(const unsigned char* begin, const unsigned char* end) const {
  // The earliest place where a pattern begins, found one key at a time; each
  // search need only look before the earliest place found so far.
  const unsigned char* stop = end;
  for (std::size_t s = 0; s < searchCount_; ++s) {
    const Search& search = searches_[s];
    for (const unsigned char* hit = find(begin, stop, search.key); hit != stop;
         hit = find(hit + 1, stop, search.key)) {
      const unsigned char* found = stop;
      for (std::size_t k = 0; k < search.pairCount; ++k) {
        const Pair& pair = search.pairs[k];
        const unsigned char* other = hit + pair.otherAt;
        // Before begin the Matchers were idle, so no pattern began there.
        if (other >= begin && other < end && *other == pair.other) {
          found = std::min(found, std::min(hit, other));
        }
      }
      // Later hits of this key can only give later places.
      if (found != stop) {
        stop = found;
        break;
      }
    }
  }
  // A first byte just before the stop, or last of all, would leave its
  // Matcher part-way. This also covers a pattern whose first byte stands just
  // before a key at the stop, or whose second byte is still to come.
  while (stop != begin && isFirst_[stop[-1]]) --stop;
  return static_cast<std::size_t>(stop - begin);
}
