// A CHD image's map: for each hunk, how it is stored. A compressed image's
// map is itself compressed (a Huffman code of the hunks' types, then their
// lengths, checksums and the hunks they copy, in a bit stream) and checked
// by a CRC-16 of its expanded form; an uncompressed image's is a list of the
// hunks' places in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/chd_header.h"

namespace chd {

enum HunkType : std::uint8_t {
  // 0-3: compressed with the codec in that slot of the header.
  kStored = 4,  // the hunk's bytes as they are
  kCopy = 5,    // the same bytes as the earlier hunk of index offset
  kParent = 6,  // bytes of the parent image
  kZeros = 7,   // an uncompressed image's hunk of zeros, stored nowhere
};

struct MapEntry {
  std::uint8_t type;
  bool checked;          // crc holds the CRC-16 of the hunk's bytes
  std::uint32_t length;  // bytes in the file
  std::uint64_t offset;  // where they start; for a copy, the hunk copied
  std::uint16_t crc;
};

// CRC-16 with polynomial 0x1021, from running (0xFFFF to start), no final xor.
std::uint16_t crc16(const unsigned char* bytes, std::size_t n, std::uint16_t running = 0xFFFF);

// The 16 bytes before a compressed map's bit stream.
constexpr std::size_t kMapHeaderSize = 16;
struct MapHeader {
  std::uint32_t length;  // of the bit stream
  std::uint64_t firstOffset;
  std::uint16_t crc;
  unsigned lengthBits, selfBits, parentBits;
};
MapHeader readMapHeader(const unsigned char* bytes);

// Decodes the bit stream of a compressed map (bytes, n) into one entry per
// hunk and checks its CRC: an empty string, or why it cannot be read.
std::string decodeMap(const Header& header, const MapHeader& mapHeader, const unsigned char* bytes, std::size_t n,
                      std::vector<MapEntry>& entries);

// An uncompressed image's map: 4 bytes per hunk, its place in units of hunk
// bytes, 0 for a hunk of zeros.
void readUncompressedMap(const Header& header, const unsigned char* bytes, std::vector<MapEntry>& entries);

}  // namespace chd
