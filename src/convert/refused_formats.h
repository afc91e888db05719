// Packed formats vantor does not open, told by their marks so that they fail
// with a reason that names them and says what to do, instead of being
// scanned as bytes, which in compressed data only finds signatures by chance.
#pragma once

#include <cstddef>

#include "convert/input_kinds.h"
#include "fileio/byte_source.h"

class Scan;

// One format: recognised by its mark, read as its refusal.
template <int format>
Verdict isRefusedFormat(const unsigned char* start, std::size_t n, bool whole);
template <int format>
void refuseFormat(ByteSource& stream, Scan& scan);

// The formats, in the table's order.
enum RefusedFormat { k7z, kXz, kBzip2, kRar, kZstd, kPspEboot };
