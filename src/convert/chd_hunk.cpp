/*
 * Rebuilds one hunk by its map entry's type: zeros, a plain copy, or the codec in one of the
 * header's four compressor slots. A compressed hunk keeps its sectors in one stream and its
 * subcode in another; these are decoded into sectors_ and subcode_, and interleave() then joins
 * them into frames. The CRC-16 comes last, over the finished output.
 */
#include "convert/chd_hunk.h"

#include <cstring>

#include "codec/cd_ecc.h"
#include "codec/flac_decoder.h"
#include "codec/inflate.h"
#include "codec/lzma_decoder.h"

namespace chd {

namespace {

constexpr std::uint32_t kCdZlib = codecTag("cdzl");
constexpr std::uint32_t kCdLzma = codecTag("cdlz");
constexpr std::uint32_t kCdFlac = codecTag("cdfl");

bool inflated(const unsigned char* in, std::size_t n, unsigned char* out, std::size_t size) {
  return codec::inflateRawExactly(in, n, out, size).has_value();
}

}  // namespace

HunkDecoder::HunkDecoder(const Header& header)
    : header_(header),
      frames_(header.framesPerHunk()),
      sectors_(frames_ * kSectorSize),
      subcode_(frames_ * kSubcodeSize) {
  // Makes only the codecs the header names, each once even if two slots name it. decode() picks
  // from the same slots, so the decoder it uses exists.
  for (std::uint32_t codec : header.compressors) {
    if (codec == kCdLzma && !lzma_) lzma_ = std::make_unique<codec::LzmaDecoder>(3, 0, 2);
    if (codec == kCdFlac && !flac_) flac_ = std::make_unique<FlacDecoder>();
  }
}

// Defined here, where the codec types are complete, as unique_ptr needs to delete them.
HunkDecoder::~HunkDecoder() = default;

HunkDecoder::Outcome HunkDecoder::decode(const MapEntry& entry, const unsigned char* in, std::size_t n,
                                         unsigned char* out) {
  const std::size_t size = header_.hunkBytes;
  bool ok = true;
  switch (entry.type) {
    case kZeros: std::memset(out, 0, size); break;
    case kStored:
      if (n != size) return Outcome::damaged;
      std::memcpy(out, in, size);
      break;
    case 0:
    case 1:
    case 2:
    case 3: {
      const std::uint32_t codec = header_.compressors[entry.type];
      if (codec == kCdFlac) {
        ok = decodeCdFlac(in, n, out);
      } else if (codec == kCdZlib || codec == kCdLzma) {
        ok = decodeCd(codec, in, n, out);
      } else {
        // Met only when a hunk uses the slot, so hunks of other slots still decode.
        return Outcome::unreadCodec;
      }
      break;
    }
    default: return Outcome::damaged;
  }
  // A failure shows only after out has been written, so its bytes count only on decoded.
  if (!ok || (entry.checked && crc16(out, size) != entry.crc)) return Outcome::damaged;
  return Outcome::decoded;
}

// The bytes hold a bitmap of one bit a frame, the sector stream's length, that stream, then the
// subcode's. A hunk of 19584 bytes has 8 frames: 1 bitmap byte and 2 length bytes, so the sectors
// start at in + 3.
bool HunkDecoder::decodeCd(std::uint32_t codec, const unsigned char* in, std::size_t n, unsigned char* out) {
  const std::size_t eccBytes = (frames_ + 7) / 8;
  const std::size_t lengthBytes = header_.hunkBytes < 65536 ? 2 : 3;
  const std::size_t head = eccBytes + lengthBytes;
  if (n < head) return false;
  const std::size_t sectorPart = lengthBytes == 2 ? be16(in + eccBytes) : be24(in + eccBytes);
  // Keeps the subcode's start within in and its size, n - head - sectorPart, from wrapping below
  // zero.
  if (sectorPart > n - head) return false;
  const unsigned char* sectors = in + head;
  const bool decoded = codec == kCdLzma ? lzma_->decode(sectors, sectorPart, sectors_.data(), sectors_.size())
                                        : inflated(sectors, sectorPart, sectors_.data(), sectors_.size());
  if (!decoded || !decodeSubcode(sectors + sectorPart, n - head - sectorPart)) return false;
  interleave(out);
  for (std::size_t frame = 0; frame < frames_; ++frame) {
    // Lowest bit first: frame 10 is bit 2 of byte 1. It works on the sector in out, so
    // interleave() must have run.
    if (in[frame / 8] >> (frame % 8) & 1) cd::restoreSyncAndEcc(out + frame * kFrameSize);
  }
  return true;
}

// No length is stored here: the subcode starts where the FLAC decoder stopped, so kFailed is ruled
// out before taken serves as an offset.
bool HunkDecoder::decodeCdFlac(const unsigned char* in, std::size_t n, unsigned char* out) {
  // 4 bytes a sample: two channels of 16 bits.
  const std::size_t taken = flac_->decode(in, n, sectors_.size() / 4, sectors_.data());
  if (taken == FlacDecoder::kFailed || !decodeSubcode(in + taken, n - taken)) return false;
  interleave(out);
  return true;
}

bool HunkDecoder::decodeSubcode(const unsigned char* in, std::size_t n) {
  return inflated(in, n, subcode_.data(), subcode_.size());
}

// Frame 1's sector goes from sectors_ + 2352 to out + 2448, its subcode from subcode_ + 96 to out
// + 4800.
void HunkDecoder::interleave(unsigned char* out) const {
  for (std::size_t frame = 0; frame < frames_; ++frame) {
    std::memcpy(out + frame * kFrameSize, sectors_.data() + frame * kSectorSize, kSectorSize);
    std::memcpy(out + frame * kFrameSize + kSectorSize, subcode_.data() + frame * kSubcodeSize, kSubcodeSize);
  }
}

}  // namespace chd
