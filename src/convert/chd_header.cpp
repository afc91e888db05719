/*
 * Turns the first 124 bytes of a CHD image into a Header, or gives the reason the image is
 * refused. readHeader takes each number through the big-endian readers, which go byte by byte and
 * so need no alignment. Fields are stored before the later checks, so the Header counts only when
 * the returned string is empty.
 */
#include "convert/chd_header.h"

namespace chd {

std::string tagName(std::uint32_t tag) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(tag >> shift & 0xFF);
    // One byte outside 0x21 to 0x7E, a space included, turns the whole name into "?"; so does an
    // unused slot's 0.
    if (c < 0x21 || c > 0x7E) return "?";
    name += c;
  }
  return name;
}

std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be24(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}
std::uint32_t be32(const unsigned char* p) { return static_cast<std::uint32_t>(p[0]) << 24 | be24(p + 1); }
std::uint64_t be48(const unsigned char* p) { return static_cast<std::uint64_t>(be16(p)) << 32 | be32(p + 2); }
std::uint64_t be64(const unsigned char* p) { return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4); }

std::string readHeader(const unsigned char* bytes, std::size_t n, Header& header) {
  constexpr std::size_t kParentAt = 104;
  constexpr std::size_t kHashSize = 20;
  if (n < kVersionEnd) return "the CHD image is cut short";
  const std::uint32_t version = be32(bytes + 12);
  if (version != 5) return "a CHD of version " + std::to_string(version) + "; vantor reads version 5";
  // Checked after the version, so that a shorter file of another version is refused for its
  // version, not as cut short.
  if (n < kHeaderSize) return "the CHD image is cut short";
  if (be32(bytes + 8) != kHeaderSize) return "the CHD header is damaged";
  for (int i = 0; i < 4; ++i) header.compressors[i] = be32(bytes + 16 + 4 * i);
  header.logicalBytes = be64(bytes + 32);
  header.mapOffset = be64(bytes + 40);
  header.metadataOffset = be64(bytes + 48);
  header.hunkBytes = be32(bytes + 56);
  header.unitBytes = be32(bytes + 60);
  for (std::size_t i = 0; i < kHashSize; ++i) {
    if (bytes[kParentAt + i] != 0) return "needs its parent image; vantor reads CHD images that hold all their data";
  }
  // The zero test comes before the remainder, and hunks() divides by hunkBytes too. Whole frames
  // only: 19584 bytes pass as 8 frames of 2448.
  if (header.unitBytes != kFrameSize || header.hunkBytes == 0 || header.hunkBytes % kFrameSize != 0) {
    return "a CHD image that is not of a CD";
  }
  // Bounds hunks() as well: with the smallest hunk, 2448 bytes, 2 GiB makes 877,241 of them.
  if (header.logicalBytes > kMaxLogicalBytes) {
    return "a CHD image of " + std::to_string(header.logicalBytes) + " bytes, more than a CD holds";
  }
  if (header.hunkBytes > kMaxHunkBytes) {
    return "hunks of " + std::to_string(header.hunkBytes) + " bytes; vantor reads hunks of up to " +
           std::to_string(kMaxHunkBytes);
  }
  return "";
}

}  // namespace chd
