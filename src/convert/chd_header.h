// The header of a CHD image (version 5, 124 bytes, big-endian numbers), and
// what it tells of the image's hunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace chd {

constexpr unsigned char kTag[8] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
constexpr std::size_t kHeaderSize = 124;
// Enough of the header to tell its version.
constexpr std::size_t kVersionEnd = 16;
// A CD's unit: a frame of a 2352-byte sector and 96 subcode bytes.
constexpr std::size_t kSectorSize = 2352;
constexpr std::size_t kSubcodeSize = 96;
constexpr std::size_t kFrameSize = kSectorSize + kSubcodeSize;
// The largest hunk read: a hunk (and the few held at once) stays small.
constexpr std::uint32_t kMaxHunkBytes = 1024 * 1024;
// Beyond the frames of the longest CD (100 minutes: 450,000 frames, 1.1 GB),
// so that a damaged header cannot make the map take gigabytes.
constexpr std::uint64_t kMaxLogicalBytes = std::uint64_t{2} << 30;

// A compressor slot's four characters as one number ("cdzl").
constexpr std::uint32_t codecTag(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}
// A tag's four characters, for a reason; "?" for those that are not printable.
std::string tagName(std::uint32_t tag);

struct Header {
  std::uint32_t compressors[4];  // 0: slot unused; all 0: an uncompressed image
  std::uint64_t logicalBytes;
  std::uint64_t mapOffset;
  std::uint64_t metadataOffset;
  std::uint32_t hunkBytes;
  std::uint32_t unitBytes;

  bool compressed() const {
    return compressors[0] != 0 || compressors[1] != 0 || compressors[2] != 0 || compressors[3] != 0;
  }
  std::uint64_t hunks() const { return (logicalBytes + hunkBytes - 1) / hunkBytes; }
  std::uint32_t framesPerHunk() const { return hunkBytes / static_cast<std::uint32_t>(kFrameSize); }
};

std::uint16_t be16(const unsigned char* p);
std::uint32_t be24(const unsigned char* p);
std::uint32_t be32(const unsigned char* p);
std::uint64_t be48(const unsigned char* p);
std::uint64_t be64(const unsigned char* p);

// Reads the header at bytes (kHeaderSize of them, or n fewer where the file
// is shorter) into header: an empty string, or why vantor cannot read the
// image (an older version, a parent needed, not a CD, cut short).
std::string readHeader(const unsigned char* bytes, std::size_t n, Header& header);

}  // namespace chd
