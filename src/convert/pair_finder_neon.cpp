// PairFinder's NEON path, which every aarch64 processor has: sixteen places a
// compare, sixty-four a step.
#include "convert/pair_set.h"

// The places() below take the bytes in the order of a little-endian register.
#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

#include <arm_neon.h>

#define VANTOR_VECTOR_TARGET
#include "convert/vector_search.h"

namespace {

struct Neon : ShortSpansBytewise {
  using Vector = uint8x16_t;
  static constexpr std::size_t kWidth = 16;
  static constexpr unsigned kBitsPerPlace = 4;

  static Vector splat(unsigned char b) { return vdupq_n_u8(b); }
  static Vector load(const unsigned char* p) { return vld1q_u8(p); }
  static Vector equal(Vector a, Vector b) { return vceqq_u8(a, b); }
  static Vector both(Vector a, Vector b) { return vandq_u8(a, b); }
  static Vector either(Vector a, Vector b) { return vorrq_u8(a, b); }
  static bool any(Vector v) { return vmaxvq_u32(vreinterpretq_u32_u8(v)) != 0; }
  // NEON has no byte mask: each pair of bytes, as a 16-bit lane shifted right
  // by four and narrowed, leaves four bits of each byte, in place order.
  static std::uint64_t places(Vector v) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(v), 4)), 0);
  }
};

}  // namespace

PairSearch neonSearch(std::size_t count) { return searchForCount(kVectorSearches<Neon>, count); }

#else

PairSearch neonSearch(std::size_t) { return nullptr; }  // not an aarch64 build

#endif
