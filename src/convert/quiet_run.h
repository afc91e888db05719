#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "fileio/file.h"

class Matcher;

// Finds the runs of bytes that leave a few idle Matchers as they are, so that
// a scan can pass them in bulk instead of feeding them one by one.
//
// Fed from idle, a Matcher gets past the first byte of its pattern only where
// that byte is followed by the second, and holds the first byte alone only
// until the next byte comes. So a run that holds no first-and-second pair of
// any of the patterns, and does not end in a first byte of one, leaves all of
// them idle and completes no match.
class QuietRun {
 public:
  static constexpr std::size_t kMaxMatchers = 4;

  // At most kMaxMatchers, each with a pattern of two bytes or more; only
  // their patterns are used, and only here.
  explicit QuietRun(std::initializer_list<const Matcher*> matchers);

  // The length of the longest such run at the start of run. All runs given
  // to one QuietRun come from one File, whose loads tell its buffers apart.
  std::size_t length(const ByteRun& run);

 private:
  // The first two bytes of each pattern are looked for through one of them,
  // the key, which memchr finds; patterns that share a key share its search.
  // A pattern begins at a key followed by a byte b with after[b], or one
  // byte before it when preceded by a byte b with before[b].
  struct Search {
    unsigned char key = 0;
    bool after[256] = {};
    bool before[256] = {};
    bool anyBefore = false;
  };
  Search& searchFor(unsigned char key);
  // The first place in [begin, end) where a pattern of search begins, or end.
  static const unsigned char* firstBeginning(const Search& search, const unsigned char* begin,
                                             const unsigned char* end);

  // What the last search for each key found: no pattern begins in [from,
  // found) of the buffer load. A later run of the same load that starts in
  // there has the same first place, so no byte of a load is searched twice
  // for one key, however often the other keys stop the runs.
  struct Found {
    std::uint64_t load = 0;  // 0: none yet (loads count from 1)
    const unsigned char* from = nullptr;
    const unsigned char* found = nullptr;
  };

  std::array<Search, kMaxMatchers> searches_{};
  std::array<Found, kMaxMatchers> found_{};
  std::size_t searchCount_ = 0;
  bool isFirst_[256] = {};
};
