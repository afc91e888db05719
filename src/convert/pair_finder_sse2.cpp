// PairFinder's SSE2 path, which every x86-64 processor has: sixteen places a
// compare, sixty-four a step.
#include "convert/pair_set.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#define VANTOR_VECTOR_TARGET
#include "convert/vector_search.h"

namespace {

struct Sse2 : ShortSpansBytewise {
  using Vector = __m128i;
  static constexpr std::size_t kWidth = 16;
  // One mask bit a byte, so a match at place 5 is bit 5; NEON's mask spends four.
  static constexpr unsigned kBitsPerPlace = 1;

  static Vector splat(unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); }
  // The unaligned load, since p may be any address within the data.
  static Vector load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector both(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static bool any(Vector v) { return _mm_movemask_epi8(v) != 0; }
  // equal() leaves FF in a matching byte and 00 elsewhere, and the mask gathers the top bits:
  // matches at places 0 and 5 give 0x21.
  static std::uint64_t places(Vector v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
};

}  // namespace

// No processor check here, unlike avx2Search(): null comes back only for a count outside 1 to 4.
PairSearch sse2Search(std::size_t count) { return searchForCount(kVectorSearches<Sse2>, count); }

#else

PairSearch sse2Search(std::size_t) { return nullptr; }  // not an x86-64 build

#endif
