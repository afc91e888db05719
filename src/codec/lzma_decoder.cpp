#include "codec/lzma_decoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__GNUC__)
#define LZMA_INLINE inline __attribute__((always_inline))
#else
#define LZMA_INLINE inline
#endif

namespace codec {

namespace {

using Prob = std::uint16_t;

constexpr unsigned kModelBits = 11;
constexpr unsigned kModelHalf = 1u << (kModelBits - 1);
constexpr unsigned kModelTotal = 1u << kModelBits;
constexpr unsigned kMoveBits = 5;
constexpr std::uint32_t kTop = 1u << 24;
constexpr std::uint32_t kEndMarker = 0xFFFFFFFF;
constexpr unsigned kLiteralModels = 0x300;
constexpr unsigned kMinMatch = 2;

// The range decoder's state, kept in registers once decode() is inlined.
// Past the end of the stream it reads zeros and counts on: decode() need not
// stop at once, since it decodes no more than its output's size, and a count
// beyond the stream's size tells at the end that the stream was cut short.
class RangeDecoder {
 public:
  RangeDecoder(const unsigned char* in, std::size_t size) : in_(in), size_(size) {
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | next();
  }

  // The code stays below the range in every valid stream, and once it does
  // it stays so whatever bytes follow; only the direct bits can meet it.
  bool sound() const { return code_ != range_ && !broken_; }
  bool finished() const { return code_ == 0; }
  std::size_t used() const { return used_; }

  // A bit whose value is hard to guess (literals, trees), decoded without
  // branches.
  LZMA_INLINE unsigned bit(Prob& p) {
    const std::uint32_t one = split(p);
    p = adapted(p, one);
    normalize();
    return one & 1;
  }

  // A decision that mostly goes the same way as before: a branch.
  LZMA_INLINE bool decision(Prob& p) {
    const std::uint32_t bound = (range_ >> kModelBits) * p;
    bool one;
    if (code_ < bound) {
      range_ = bound;
      p = static_cast<Prob>(p + ((kModelTotal - p) >> kMoveBits));
      one = false;
    } else {
      range_ -= bound;
      code_ -= bound;
      p = static_cast<Prob>(p - (p >> kMoveBits));
      one = true;
    }
    normalize();
    return one;
  }

  // A symbol of n bits, highest first, from the tree of models at probs[1, 2^n).
  // Both children's models are loaded while a bit is decoded, so that the
  // next bit need not wait for its load.
  template <unsigned n>
  LZMA_INLINE unsigned tree(Prob* probs) {
    unsigned m = 1;
    unsigned p = probs[1];
    for (unsigned i = 0; i < n; ++i) {
      unsigned p0 = 0, p1 = 0;
      if (i + 1 < n) {
        p0 = probs[2 * m];
        p1 = probs[2 * m + 1];
      }
      const std::uint32_t one = split(p);
      probs[m] = adapted(p, one);
      m = 2 * m + (one & 1);
      p = p0 ^ ((p0 ^ p1) & one);
      normalize();
    }
    return m - (1u << n);
  }

  // A symbol of n bits, lowest first.
  LZMA_INLINE unsigned reverseTree(Prob* probs, unsigned n) {
    unsigned m = 1;
    unsigned symbol = 0;
    for (unsigned i = 0; i < n; ++i) {
      const unsigned b = bit(probs[m]);
      m = (m << 1) | b;
      symbol |= b << i;
    }
    return symbol;
  }

  // n bits of even chance, highest first.
  LZMA_INLINE std::uint32_t direct(unsigned n) {
    std::uint32_t bits = 0;
    for (unsigned i = 0; i < n; ++i) {
      range_ >>= 1;
      code_ -= range_;
      const std::uint32_t zero = 0u - (code_ >> 31);
      code_ += range_ & zero;
      broken_ |= code_ == range_;
      normalize();
      bits = (bits << 1) + (zero + 1);
    }
    return bits;
  }

  // A literal after a match: the byte at the match's distance steers the
  // models until the first bit that differs from it. Models at [0x100,
  // 0x300) follow the match byte's bits, the plain tree at [1, 0x100) the
  // rest. As in tree(), both possible next models are loaded in advance.
  LZMA_INLINE unsigned matchedLiteral(Prob* probs, unsigned matchByte) {
    unsigned symbol = 1;
    unsigned offset = 0x100;  // 0 once a bit has differed
    matchByte <<= 1;
    unsigned matchBit = matchByte & 0x100;
    unsigned index = offset + matchBit + symbol;
    unsigned p = probs[index];
    for (int i = 0; i < 8; ++i) {
      const unsigned offset0 = offset & ~matchBit;
      const unsigned offset1 = offset & matchBit;
      matchByte <<= 1;
      const unsigned nextMatchBit = matchByte & 0x100;
      const unsigned index0 = offset0 + (nextMatchBit & offset0) + 2 * symbol;
      const unsigned index1 = offset1 + (nextMatchBit & offset1) + 2 * symbol + 1;
      unsigned p0 = 0, p1 = 0;
      if (i < 7) {
        p0 = probs[index0];
        p1 = probs[index1];
      }
      const std::uint32_t one = split(p);
      probs[index] = adapted(p, one);
      symbol = 2 * symbol + (one & 1);
      offset = offset0 ^ ((offset0 ^ offset1) & one);
      index = index0 ^ ((index0 ^ index1) & one);
      p = p0 ^ ((p0 ^ p1) & one);
      matchBit = nextMatchBit;
      normalize();
    }
    return symbol & 0xFF;
  }

 private:
  LZMA_INLINE unsigned next() {
    const unsigned byte = used_ < size_ ? in_[used_] : 0;
    ++used_;
    return byte;
  }

  // All ones where the next bit, of model p, is 1, else 0; the range and the
  // code narrowed to that bit's part.
  LZMA_INLINE std::uint32_t split(unsigned p) {
    const std::uint32_t bound = (range_ >> kModelBits) * p;
    const std::uint32_t one = 0u - static_cast<std::uint32_t>(code_ >= bound);
    range_ = bound + ((range_ - 2 * bound) & one);
    code_ -= bound & one;
    return one;
  }

  // Model p moved towards the bit decoded.
  static LZMA_INLINE Prob adapted(unsigned p, std::uint32_t one) {
    return static_cast<Prob>(p + (((kModelTotal - p) >> kMoveBits) & ~one) - ((p >> kMoveBits) & one));
  }

  LZMA_INLINE void normalize() {
    if (range_ < kTop) {
      range_ <<= 8;
      code_ = (code_ << 8) | next();
    }
  }

  const unsigned char* in_;
  std::size_t size_;
  std::size_t used_ = 1;  // the first byte, always 0, holds nothing
  std::uint32_t range_ = 0xFFFFFFFF;
  std::uint32_t code_ = 0;
  bool broken_ = false;
};

template <typename Models>
LZMA_INLINE unsigned decodeLength(RangeDecoder& rc, Models& models, unsigned posState) {
  if (!rc.decision(models.choice)) return rc.tree<3>(models.low[posState]);
  if (!rc.decision(models.choice2)) return 8 + rc.tree<3>(models.middle[posState]);
  return 16 + rc.tree<8>(models.high);
}

// A match's distance less one, or kEndMarker.
template <typename Models>
LZMA_INLINE std::uint32_t decodeDistance(RangeDecoder& rc, Models& models, unsigned length) {
  const unsigned slot = rc.tree<6>(models.distanceSlot[std::min(length, 3u)]);
  if (slot < 4) return slot;
  const unsigned lowBits = (slot >> 1) - 1;
  std::uint32_t distance = (2 | (slot & 1)) << lowBits;
  if (slot < 14) return distance + rc.reverseTree(models.distanceLow + distance - slot, lowBits);
  distance += rc.direct(lowBits - 4) << 4;
  return distance + rc.reverseTree(models.align, 4);
}

LZMA_INLINE unsigned afterLiteral(unsigned state) { return state < 4 ? 0 : state < 10 ? state - 3 : state - 6; }
LZMA_INLINE unsigned afterMatch(unsigned state) { return state < 7 ? 7 : 10; }
LZMA_INLINE unsigned afterRep(unsigned state) { return state < 7 ? 8 : 11; }
LZMA_INLINE unsigned afterShortRep(unsigned state) { return state < 7 ? 9 : 11; }

}  // namespace

LzmaDecoder::LzmaDecoder(unsigned lc, unsigned lp, unsigned pb) {
  if (lc > 8 || lp > 4 || pb > 4) throw std::invalid_argument("LZMA properties out of range");
  lc_ = lc;
  lpMask_ = (1u << lp) - 1;
  pbMask_ = (1u << pb) - 1;
  literals_.resize(std::size_t{kLiteralModels} << (lc + lp));
}

bool LzmaDecoder::decode(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize) {
  Prob* const first = &models_.isMatch[0][0];
  std::fill(first, first + sizeof models_ / sizeof(Prob), static_cast<Prob>(kModelHalf));
  std::fill(literals_.begin(), literals_.end(), static_cast<Prob>(kModelHalf));

  if (inSize < 5 || in[0] != 0) return false;
  RangeDecoder rc(in, inSize);
  if (!rc.sound()) return false;

  Prob* const literals = literals_.data();
  const unsigned literalShift = 8 - lc_;
  std::size_t pos = 0;
  std::uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
  unsigned state = 0;
  unsigned previous = 0;

  while (pos < outSize) {
    const unsigned posState = pos & pbMask_;
    if (!rc.decision(models_.isMatch[state][posState])) {
      Prob* const probs = literals + kLiteralModels * (((pos & lpMask_) << lc_) + (previous >> literalShift));
      previous = state < 7 ? rc.tree<8>(probs) : rc.matchedLiteral(probs, out[pos - rep0 - 1]);
      out[pos++] = static_cast<unsigned char>(previous);
      state = afterLiteral(state);
      continue;
    }

    unsigned length;
    if (!rc.decision(models_.isRep[state])) {
      length = decodeLength(rc, models_.matchLength, posState);
      state = afterMatch(state);
      const std::uint32_t distance = decodeDistance(rc, models_, length);
      // An end marker here ends the stream too early.
      if (distance >= pos || distance == kEndMarker) return false;
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      rep0 = distance;
    } else {
      if (pos == 0) return false;
      if (!rc.decision(models_.isRepG0[state])) {
        if (!rc.decision(models_.isRep0Long[state][posState])) {
          state = afterShortRep(state);
          previous = out[pos - rep0 - 1];
          out[pos++] = static_cast<unsigned char>(previous);
          continue;
        }
      } else {
        std::uint32_t distance;
        if (!rc.decision(models_.isRepG1[state])) {
          distance = rep1;
        } else {
          if (!rc.decision(models_.isRepG2[state])) {
            distance = rep2;
          } else {
            distance = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = distance;
      }
      length = decodeLength(rc, models_.repLength, posState);
      state = afterRep(state);
    }

    length += kMinMatch;
    if (length > outSize - pos) return false;
    unsigned char* to = out + pos;
    const unsigned char* from = to - rep0 - 1;
    if (rep0 >= 7 && outSize - pos >= length + 8) {
      // Eight bytes a step, each step's source written before it: the last
      // may run up to 7 bytes past the match, into room that follows.
      for (unsigned i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
    } else {
      for (unsigned i = 0; i < length; ++i) to[i] = from[i];
    }
    pos += length;
    previous = out[pos - 1];
  }

  // The stream ends here, or an end marker follows: a match of kEndMarker's
  // distance.
  if (!rc.finished()) {
    const unsigned posState = pos & pbMask_;
    if (!rc.decision(models_.isMatch[state][posState]) || rc.decision(models_.isRep[state])) return false;
    const unsigned length = decodeLength(rc, models_.matchLength, posState);
    if (decodeDistance(rc, models_, length) != kEndMarker || !rc.finished()) return false;
  }
  return rc.sound() && rc.used() == inSize;
}

}  // namespace codec
