// Raw CD images (a .bin or .img dump of a disc): 2352-byte sectors, or 2448
// with subchannel data after each, whose data the sector stage takes out.
#pragma once

#include <cstddef>

#include "convert/input_kinds.h"
#include "fileio/byte_source.h"

class Scan;

// What a stream's first n bytes (whole: all it holds) tell: the sector size
// of a raw image, 0 for any other stream, or kUndecided. The second sector's
// sync at either place decides, unless the stream is shorter.
constexpr std::size_t kUndecided = static_cast<std::size_t>(-1);
std::size_t rawImageSectorSize(const unsigned char* start, std::size_t n, bool whole);
Verdict isRawImage(const unsigned char* start, std::size_t n, bool whole);
// Hands the data of the image's data sectors to a fresh extractor, as one stream.
void readRawImage(ByteSource& stream, Scan& scan);
