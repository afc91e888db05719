// zip archives: each stored or deflate member a stream of its own, which the
// scan reads as its first bytes say. An input that can seek is read in the
// order its central directory lists the members, entry by entry; a pipe, and
// a zip inside another container, from the local headers one after another.
#pragma once

#include <cstddef>

#include "convert/input_kinds.h"
#include "fileio/byte_source.h"

class Scan;

Verdict isZip(const unsigned char* start, std::size_t n, bool whole);
void readZip(ByteSource& stream, Scan& scan);
