// PSF rips of version 1 (a PlayStation program and its music data): a
// 16-byte header ("PSF" 01, then the little-endian sizes of a reserved area
// and of the program, and the CRC-32 of the program as stored), the reserved
// area, the program as a zlib stream, then tags. The inflated program is read
// through the table of input kinds again. A minipsf is read alone: the
// library it names is not loaded under it.
#pragma once

#include <cstddef>

#include "convert/input_kinds.h"
#include "fileio/byte_source.h"

class Scan;

Verdict isPsfRip(const unsigned char* start, std::size_t n, bool whole);
void readPsfRip(ByteSource& stream, Scan& scan);
