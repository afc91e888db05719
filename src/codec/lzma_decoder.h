// A decoder of raw LZMA streams: no header, the properties known beforehand,
// the size of what they hold known too (a CD image's compressed hunks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec {

// Decodes one stream after another into whole buffers, each buffer its own
// dictionary. It holds the state of one stream at a time and no other state,
// so each thread takes a decoder of its own; a decoder allocates only when it
// is made.
class LzmaDecoder {
 public:
  // The literal context bits (lc, at most 8), literal position bits (lp, at
  // most 4) and position bits (pb, at most 4) the streams were encoded with;
  // std::invalid_argument beyond those.
  explicit LzmaDecoder(unsigned lc = 3, unsigned lp = 0, unsigned pb = 2);

  // Decodes the stream in[0, inSize) into exactly outSize bytes at out. The
  // stream holds those bytes and ends there, with or without an end marker,
  // using all of in. False when it is damaged, ends too early or holds more;
  // out then holds what was decoded up to there. Reads and writes nothing
  // outside the two buffers, whatever the stream holds.
  bool decode(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize);

 private:
  using Prob = std::uint16_t;
  static constexpr unsigned kStates = 12;
  static constexpr unsigned kMaxPositionStates = 16;

  // The models of a match's or a rep's length: 2-9 by position, 10-17 by
  // position, 18-273.
  struct LengthModels {
    Prob choice;
    Prob choice2;
    Prob low[kMaxPositionStates][8];
    Prob middle[kMaxPositionStates][8];
    Prob high[256];
  };

  // Every model but the literals'.
  struct Models {
    Prob isMatch[kStates][kMaxPositionStates];
    Prob isRep[kStates];
    Prob isRepG0[kStates];
    Prob isRepG1[kStates];
    Prob isRepG2[kStates];
    Prob isRep0Long[kStates][kMaxPositionStates];
    Prob distanceSlot[4][64];
    // Distances of slots 4 to 13: their low bits, reversed; by slot.
    Prob distanceLow[115];
    Prob align[16];
    LengthModels matchLength;
    LengthModels repLength;
  };

  unsigned lc_ = 0;
  unsigned lpMask_ = 0;
  unsigned pbMask_ = 0;
  Models models_{};
  // 0x300 models for each literal context.
  std::vector<Prob> literals_;
};

}  // namespace codec
