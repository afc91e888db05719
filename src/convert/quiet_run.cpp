#include "convert/quiet_run.h"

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
      Search& search = searchFor(p[1]);
      search.before[p[0]] = true;
      search.anyBefore = true;
    } else {
      searchFor(p[0]).after[p[1]] = true;
    }
  }
}

QuietRun::Search& QuietRun::searchFor(unsigned char key) {
  std::size_t s = 0;
  while (s < searchCount_ && searches_[s].key != key) ++s;
  if (s == searchCount_) searches_[searchCount_++].key = key;
  return searches_[s];
}

const unsigned char* QuietRun::firstBeginning(const Search& search, const unsigned char* begin,
                                              const unsigned char* end) {
  for (const unsigned char* hit = find(begin, end, search.key); hit != end;
       hit = find(hit + 1, end, search.key)) {
    // Before begin the Matchers were idle, so no pattern began there.
    if (search.anyBefore && hit != begin && search.before[hit[-1]]) return hit - 1;
    if (hit + 1 != end && search.after[hit[1]]) return hit;
  }
  return end;
}

std::size_t QuietRun::length(const ByteRun& run) {
  // The earliest place where a pattern begins, over all keys.
  const unsigned char* stop = run.end;
  for (std::size_t s = 0; s < searchCount_; ++s) {
    Found& f = found_[s];
    if (f.load != run.load || run.begin < f.from || run.begin > f.found) {
      f = {run.load, run.begin, firstBeginning(searches_[s], run.begin, run.end)};
    }
    if (f.found < stop) stop = f.found;
  }
  // A first byte just before the stop, or last of all, would leave its
  // Matcher part-way. This also covers a pattern whose first byte stands just
  // before a key at the stop, or whose second byte is still to come.
  while (stop != run.begin && isFirst_[stop[-1]]) --stop;
  return static_cast<std::size_t>(stop - run.begin);
}
