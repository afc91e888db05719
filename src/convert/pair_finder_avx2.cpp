// PairFinder's AVX2 path, for the x86-64 processors that have it: thirty-two
// places a compare, 128 a step. Only the functions marked for AVX2 use
// it, so nothing else in the program does, and they run only where the
// processor says it has it.
#include "convert/pair_set.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define VANTOR_VECTOR_TARGET __attribute__((target("avx2")))
#include "convert/vector_search.h"

namespace {

struct Avx2 {
  using Vector = __m256i;
  static constexpr std::size_t kWidth = 32;
  static constexpr unsigned kBitsPerPlace = 1;

  VANTOR_VECTOR_TARGET static Vector splat(unsigned char b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  VANTOR_VECTOR_TARGET static Vector load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  VANTOR_VECTOR_TARGET static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  VANTOR_VECTOR_TARGET static Vector both(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  VANTOR_VECTOR_TARGET static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  VANTOR_VECTOR_TARGET static bool any(Vector v) { return !_mm256_testz_si256(v, v); }
  VANTOR_VECTOR_TARGET static std::uint64_t places(Vector v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }

  // Shorter spans take the SSE2 path, whose compares fit them.
  template <std::size_t K>
  static std::size_t shortSpan(const PairSet& set, const unsigned char* data, std::size_t n) {
    return sse2Search(K)(set, data, n);
  }
};

bool processorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

PairSearch avx2Search(std::size_t count) {
  static const bool has = processorHasAvx2();
  return has ? searchForCount(kVectorSearches<Avx2>, count) : nullptr;
}

#else

PairSearch avx2Search(std::size_t) { return nullptr; }  // not an x86-64 build

#endif
