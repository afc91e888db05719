// PairFinder's AVX2 path, for the x86-64 processors that have it: thirty-two
// places a compare, 128 a step. Only the functions marked for AVX2 use
// it, so nothing else in the program does, and they run only where the
// processor says it has it.
#include <immintrin.h>

#include <cstdint>

#include "convert/pair_set.h"

#define VANTOR_AVX2 __attribute__((target("avx2")))

namespace {

template <std::size_t K>
struct Bytes32 {
  __m256i first[K];
  __m256i second[K];
};

// 0xFF at each of the thirty-two places from p where a pair starts; reads p[0, 33).
template <std::size_t K>
VANTOR_AVX2 inline __m256i starts(const Bytes32<K>& b, const unsigned char* p) {
  const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  __m256i hits =
      _mm256_and_si256(_mm256_cmpeq_epi8(here, b.first[0]), _mm256_cmpeq_epi8(next, b.second[0]));
  for (std::size_t k = 1; k < K; ++k) {
    hits = _mm256_or_si256(hits, _mm256_and_si256(_mm256_cmpeq_epi8(here, b.first[k]),
                                                  _mm256_cmpeq_epi8(next, b.second[k])));
  }
  return hits;
}

VANTOR_AVX2 inline std::uint32_t bits(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// Whether a pair starts in the 128 places from p; reads p[0, 129).
template <std::size_t K>
VANTOR_AVX2 inline bool anyIn128(const Bytes32<K>& b, const unsigned char* p) {
  const __m256i hits = _mm256_or_si256(_mm256_or_si256(starts(b, p), starts(b, p + 32)),
                                       _mm256_or_si256(starts(b, p + 64), starts(b, p + 96)));
  return !_mm256_testz_si256(hits, hits);
}

// How far ahead the memory is asked for: the processor's own prefetching
// alone left the search at about half the memory's speed.
constexpr std::size_t kAhead = 4096;

// The first multiple of 128 from which a pair starts in the next 128 places,
// or the last multiple of 128 whose 128 places fit in n.
template <std::size_t K>
VANTOR_AVX2 std::size_t firstBlock(const Bytes32<K>& b, const unsigned char* data, std::size_t n) {
  std::size_t i = 0;
  for (; i + kAhead + 129 <= n; i += 128) {
    _mm_prefetch(reinterpret_cast<const char*>(data + i + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(data + i + kAhead + 64), _MM_HINT_T0);
    if (anyIn128(b, data + i)) return i;
  }
  for (; i + 129 <= n; i += 128) {
    if (anyIn128(b, data + i)) return i;
  }
  return i;
}

template <std::size_t K>
VANTOR_AVX2 std::size_t search(const PairSet& set, const unsigned char* data, std::size_t n) {
  // Shorter spans take the SSE2 path, whose steps fit them.
  if (n < 33) return sse2Search(K)(set, data, n);
  Bytes32<K> b;
  for (std::size_t k = 0; k < K; ++k) {
    b.first[k] = _mm256_set1_epi8(static_cast<char>(set.first[k]));
    b.second[k] = _mm256_set1_epi8(static_cast<char>(set.second[k]));
  }
  // Thirty-two places at a time through the block that holds the first
  // pair, or through the places after the last block.
  std::size_t i = firstBlock(b, data, n);
  for (; i + 33 <= n; i += 32) {
    const std::uint32_t mask = bits(starts(b, data + i));
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  // The pairs left end with the span's: one more compare, moved back to end
  // there, sees them and again some seen to hold none, and reads no further.
  if (i < n - 1) {
    const std::uint32_t mask = bits(starts(b, data + n - 33));
    if (mask) return n - 33 + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return set.firstOf[data[n - 1]] ? n - 1 : n;
}

bool processorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

PairSearch avx2Search(std::size_t count) {
  static const bool has = processorHasAvx2();
  static constexpr PairSearch searches[] = {search<1>, search<2>, search<3>, search<4>};
  return has && count >= 1 && count <= PairSet::kMaxPairs ? searches[count - 1] : nullptr;
}
