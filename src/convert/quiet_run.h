#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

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

  // The length of the longest such run at the start of [begin, end).
  std::size_t length(const unsigned char* begin, const unsigned char* end) const;

 private:
  // The first two bytes of each pattern are looked for through one of them,
  // the key, which memchr finds; patterns that share a key share its search.
  // A pattern begins at a key followed by a byte b with after[b], or one
  // byte before it when preceded by a byte b with before[b].
  struct Search {
    unsigned char key = 0;
    bool after[256] = {};
    bool before[256] = {};
  };
  Search& searchFor(unsigned char key);

  std::array<Search, kMaxMatchers> searches_{};
  std::size_t searchCount_ = 0;
  bool isFirst_[256] = {};
};
