// PairFinder's SSE2 path, which every x86-64 processor has: sixteen places a
// compare, sixty-four a step.
#include <emmintrin.h>

#include <cstdint>

#include "convert/pair_set.h"

namespace {

template <std::size_t K>
struct Bytes16 {
  __m128i first[K];
  __m128i second[K];
};

// 0xFF at each of the sixteen places from p where a pair starts; reads p[0, 17).
template <std::size_t K>
inline __m128i starts(const Bytes16<K>& b, const unsigned char* p) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(here, b.first[0]), _mm_cmpeq_epi8(next, b.second[0]));
  for (std::size_t k = 1; k < K; ++k) {
    hits = _mm_or_si128(
        hits, _mm_and_si128(_mm_cmpeq_epi8(here, b.first[k]), _mm_cmpeq_epi8(next, b.second[k])));
  }
  return hits;
}

inline std::uint32_t bits(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }

// Whether a pair starts in the sixty-four places from p; reads p[0, 65).
template <std::size_t K>
inline bool anyIn64(const Bytes16<K>& b, const unsigned char* p) {
  const __m128i hits = _mm_or_si128(_mm_or_si128(starts(b, p), starts(b, p + 16)),
                                    _mm_or_si128(starts(b, p + 32), starts(b, p + 48)));
  return bits(hits) != 0;
}

// How far ahead the memory is asked for: the processor's own prefetching
// alone left the search at about half the memory's speed.
constexpr std::size_t kAhead = 4096;

// The first multiple of 64 from which a pair starts in the next sixty-four
// places, or the last multiple of 64 whose sixty-four places fit in n.
template <std::size_t K>
std::size_t firstBlock(const Bytes16<K>& b, const unsigned char* data, std::size_t n) {
  std::size_t i = 0;
  for (; i + kAhead + 65 <= n; i += 64) {
    _mm_prefetch(reinterpret_cast<const char*>(data + i + kAhead), _MM_HINT_T0);
    if (anyIn64(b, data + i)) return i;
  }
  for (; i + 65 <= n; i += 64) {
    if (anyIn64(b, data + i)) return i;
  }
  return i;
}

template <std::size_t K>
std::size_t search(const PairSet& set, const unsigned char* data, std::size_t n) {
  if (n < 17) return set.findFrom(data, 0, n);
  Bytes16<K> b;
  for (std::size_t k = 0; k < K; ++k) {
    b.first[k] = _mm_set1_epi8(static_cast<char>(set.first[k]));
    b.second[k] = _mm_set1_epi8(static_cast<char>(set.second[k]));
  }
  // Sixteen places at a time through the block that holds the first pair,
  // or through the places after the last block.
  std::size_t i = firstBlock(b, data, n);
  for (; i + 17 <= n; i += 16) {
    const std::uint32_t mask = bits(starts(b, data + i));
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  // The pairs left end with the span's: one more compare, moved back to end
  // there, sees them and again some seen to hold none, and reads no further.
  if (i < n - 1) {
    const std::uint32_t mask = bits(starts(b, data + n - 17));
    if (mask) return n - 17 + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return set.firstOf[data[n - 1]] ? n - 1 : n;
}

}  // namespace

PairSearch sse2Search(std::size_t count) {
  static constexpr PairSearch searches[] = {search<1>, search<2>, search<3>, search<4>};
  return count >= 1 && count <= PairSet::kMaxPairs ? searches[count - 1] : nullptr;
}
