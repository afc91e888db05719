// What the readers of containers do with a ByteSource besides lending its
// spans on: take a few bytes of a header, pass over bytes they do not want.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fileio/byte_source.h"

// Copies the next n bytes of stream to `to`: how many it held, fewer only at its end.
std::size_t readInto(ByteSource& stream, unsigned char* to, std::size_t n);
// Passes over the next n bytes of stream: how many it held, fewer only at its end.
std::uint64_t skipBytes(ByteSource& stream, std::uint64_t n);
// Reads the stream to its end, keeping nothing.
void drain(ByteSource& stream);
// The little-endian 16-, 32- and 64-bit numbers at bytes.
std::uint16_t littleEndian16(const unsigned char* bytes);
std::uint32_t littleEndian32(const unsigned char* bytes);
std::uint64_t littleEndian64(const unsigned char* bytes);
