/*
 * Copies, skips or drains bytes of a stream by looping over its lent spans until enough is taken
 * or an empty span marks the end, and builds little-endian numbers, the wider ones from two
 * halves.
 */
#include "convert/stream_bytes.h"

#include <algorithm>
#include <cstring>

std::size_t readInto(ByteSource& stream, unsigned char* to, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ByteSpan span = stream.readAhead();
    if (span.empty()) break;
    const std::size_t take = std::min(span.size, n - got);
    std::memcpy(to + got, span.data, take);
    stream.consume(take);
    got += take;
  }
  return got;
}

std::uint64_t skipBytes(ByteSource& stream, std::uint64_t n) {
  std::uint64_t skipped = 0;
  while (skipped < n) {
    const ByteSpan span = stream.readAhead();
    if (span.empty()) break;
    // Compared in 64 bits, since n may exceed size_t; the result is at most span.size, so the cast
    // loses nothing.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(span.size, n - skipped));
    stream.consume(take);
    skipped += take;
  }
  return skipped;
}

void drain(ByteSource& stream) {
  for (ByteSpan span = stream.readAhead(); !span.empty(); span = stream.readAhead()) stream.consume(span.size);
}

std::uint16_t littleEndian16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
  // The high half is widened before the shift: as an int, 0x8000 or more shifted by 16 would
  // overflow.
  return littleEndian16(bytes) | static_cast<std::uint32_t>(littleEndian16(bytes + 2)) << 16;
}

std::uint64_t littleEndian64(const unsigned char* bytes) {
  return littleEndian32(bytes) | static_cast<std::uint64_t>(littleEndian32(bytes + 4)) << 32;
}
