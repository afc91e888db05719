#pragma once

#include <cstddef>

#include "convert/input_kinds.h"
#include "fileio/byte_source.h"

class Scan;

// Any stream of no other kind: its bytes are the data, as they stand.
Verdict isPlainInput(const unsigned char* start, std::size_t n, bool whole);
void readPlainInput(ByteSource& stream, Scan& scan);
