// The search of PairFinder's vector paths, written once over the operations
// each path supplies as a struct V:
//   Vector                     the register type
//   kWidth                     the places one compare looks at
//   kBitsPerPlace              of places()
//   splat(b)                   b in every byte
//   load(p)                    kWidth bytes from p, at any alignment
//   equal(a, b), both(a, b), either(a, b)
//                              bytewise: all ones where equal; and; or
//   any(v)                     whether a byte of v is set
//   places(v)                  kBitsPerPlace bits for each byte, all set where
//                              the byte is, the first place lowest
//   shortSpan<K>(set, data, n) the search of a span shorter than kWidth + 1
//                              (ShortSpansBytewise has one)
// A path's file defines VANTOR_VECTOR_TARGET first, as the target attribute
// its operations need (or as nothing), so that the loop is built for the
// same instructions and runs only where its path was chosen. Each path's file
// includes this once; what it defines is that file's own.
#ifndef VANTOR_VECTOR_TARGET
#error "define VANTOR_VECTOR_TARGET before including vector_search.h"
#endif

#include <cstddef>
#include <cstdint>

#include "convert/pair_set.h"

namespace {

// Every byte of each pair, in every byte of a register.
template <class V, std::size_t K>
struct Splats {
  typename V::Vector first[K];
  typename V::Vector second[K];
};

// All ones at each of the kWidth places from p where a pair starts; reads p[0, kWidth + 1).
template <class V, std::size_t K>
VANTOR_VECTOR_TARGET inline typename V::Vector starts(const Splats<V, K>& s, const unsigned char* p) {
  const typename V::Vector here = V::load(p);
  const typename V::Vector next = V::load(p + 1);
  typename V::Vector hits = V::both(V::equal(here, s.first[0]), V::equal(next, s.second[0]));
  for (std::size_t k = 1; k < K; ++k) {
    hits = V::either(hits, V::both(V::equal(here, s.first[k]), V::equal(next, s.second[k])));
  }
  return hits;
}

// Whether a pair starts in the four compares' places from p; reads p[0, 4 * kWidth + 1).
template <class V, std::size_t K>
VANTOR_VECTOR_TARGET inline bool anyInStep(const Splats<V, K>& s, const unsigned char* p) {
  constexpr std::size_t w = V::kWidth;
  return V::any(
      V::either(V::either(starts(s, p), starts(s, p + w)), V::either(starts(s, p + 2 * w), starts(s, p + 3 * w))));
}

// How far ahead the memory is asked for: the processor's own prefetching
// alone left the search at about half the memory's speed. It is asked for
// past the span's end too (a prefetch never faults): what follows a span is
// most often the next one, in a view of a file above all, and the spans of
// a disc image's sectors are shorter than the distance.
constexpr std::size_t kAhead = 4096;
constexpr std::size_t kCacheLine = 64;

// The first multiple of a step (four compares) from which a pair starts
// within the step, or the last multiple of a step whose places fit in n.
template <class V, std::size_t K>
VANTOR_VECTOR_TARGET std::size_t firstStep(const Splats<V, K>& s, const unsigned char* data, std::size_t n) {
  constexpr std::size_t step = 4 * V::kWidth;
  std::size_t i = 0;
  for (; i + step + 1 <= n; i += step) {
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(data) + i + kAhead;
    for (std::size_t line = 0; line < step; line += kCacheLine) {
      __builtin_prefetch(reinterpret_cast<const void*>(ahead + line));
    }
    if (anyInStep(s, data + i)) return i;
  }
  return i;
}

template <class V>
VANTOR_VECTOR_TARGET inline std::size_t firstPlace(std::uint64_t places) {
  return static_cast<std::size_t>(__builtin_ctzll(places)) / V::kBitsPerPlace;
}

template <class V, std::size_t K>
VANTOR_VECTOR_TARGET std::size_t vectorSearch(const PairSet& set, const unsigned char* data, std::size_t n) {
  constexpr std::size_t w = V::kWidth;
  if (n < w + 1) return V::template shortSpan<K>(set, data, n);
  Splats<V, K> s;
  for (std::size_t k = 0; k < K; ++k) {
    s.first[k] = V::splat(set.first[k]);
    s.second[k] = V::splat(set.second[k]);
  }
  // One compare at a time through the step that holds the first pair, or
  // through the places after the last step.
  std::size_t i = firstStep(s, data, n);
  for (; i + w + 1 <= n; i += w) {
    const std::uint64_t places = V::places(starts(s, data + i));
    if (places) return i + firstPlace<V>(places);
  }
  // Fewer places are left than one compare takes: a last compare of the
  // span's final places covers them, looking again at some already found to
  // hold no pair, so that nothing past the span is read.
  if (i < n - 1) {
    const std::uint64_t places = V::places(starts(s, data + n - w - 1));
    if (places) return n - w - 1 + firstPlace<V>(places);
  }
  return set.firstOf[data[n - 1]] ? n - 1 : n;
}

// What a path whose compares are short does with shorter spans: byte by byte.
struct ShortSpansBytewise {
  template <std::size_t K>
  static std::size_t shortSpan(const PairSet& set, const unsigned char* data, std::size_t n) {
    return set.findFrom(data, 0, n);
  }
};

// The path's searches for 1 to kMaxPairs pairs.
template <class V>
constexpr PairSearch kVectorSearches[PairSet::kMaxPairs] = {vectorSearch<V, 1>, vectorSearch<V, 2>, vectorSearch<V, 3>,
                                                            vectorSearch<V, 4>};

}  // namespace
