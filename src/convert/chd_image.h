// CHD images of CDs ("MComprHD" at the start, version 5): the data of their
// tracks, hunk by hunk, handed to one extractor as a raw image's would be.
// The reader reads the input itself by seeks, so a CHD must be an input of
// its own, not a stream inside another.
#pragma once

#include <cstddef>

#include "convert/input_kinds.h"
#include "fileio/byte_source.h"

class Scan;

Verdict isChdImage(const unsigned char* start, std::size_t n, bool whole);
void readChdImage(ByteSource& stream, Scan& scan);
