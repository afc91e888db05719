// The decoding of one hunk of a CD image's CHD from the bytes the file holds
// for it: its codec's two parts (the sectors, the subcode) decoded and
// interleaved frame by frame, the sync and error correction the encoder left
// out made again, and the hunk's CRC-16 checked. A decoder keeps only its
// codecs' scratch space between hunks, so hunks can be decoded on as many
// threads as there are decoders, each decoder on one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/chd_header.h"
#include "convert/chd_map.h"

namespace codec {
class LzmaDecoder;
}
class FlacDecoder;

namespace chd {

class HunkDecoder {
 public:
  enum class Outcome { decoded, damaged, unreadCodec };

  explicit HunkDecoder(const Header& header);
  ~HunkDecoder();
  HunkDecoder(const HunkDecoder&) = delete;
  HunkDecoder& operator=(const HunkDecoder&) = delete;

  // Decodes a hunk stored as entry says (compressed, stored or zeros; not a
  // copy) from its bytes in[0, n) into out, which takes the header's hunk
  // bytes. unreadCodec: compressed with a codec vantor does not read (see
  // codecName); damaged: it does not decode or its CRC-16 fails.
  Outcome decode(const MapEntry& entry, const unsigned char* in, std::size_t n, unsigned char* out);

  // The name of the codec in a compressor slot, for a reason.
  std::string codecName(std::uint8_t slot) const { return tagName(header_.compressors[slot]); }

 private:
  bool decodeCd(std::uint32_t codec, const unsigned char* in, std::size_t n, unsigned char* out);
  bool decodeCdFlac(const unsigned char* in, std::size_t n, unsigned char* out);
  bool decodeSubcode(const unsigned char* in, std::size_t n);
  void interleave(unsigned char* out) const;

  const Header header_;
  const std::size_t frames_;
  std::unique_ptr<codec::LzmaDecoder> lzma_;
  std::unique_ptr<FlacDecoder> flac_;
  std::vector<unsigned char> sectors_;  // frames x 2352
  std::vector<unsigned char> subcode_;  // frames x 96
};

}  // namespace chd
