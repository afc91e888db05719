// gzip files (.gz): inflated as gzip -d inflates them, the members of a
// multi-member file one after another as one stream, which the scan reads
// as its first bytes say.
#pragma once

#include <cstddef>

#include "convert/input_kinds.h"
#include "fileio/byte_source.h"

class Scan;

Verdict isGzip(const unsigned char* start, std::size_t n, bool whole);
void readGzip(ByteSource& stream, Scan& scan);
