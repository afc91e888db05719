// Tar archives: 512-byte headers, each followed by its member's data padded
// to a whole block. Told by "ustar" at offset 257, or in an old archive by
// its first header's checksum. Each regular file is a stream of its own,
// read through the table of input kinds again; pax headers (x, g) and GNU
// long names (L, K) are read for the size they give the next member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/input_kinds.h"
#include "fileio/byte_source.h"

class Scan;

namespace tar {

constexpr std::size_t kBlockSize = 512;

// A header's numeric field of n bytes: octal digits after any spaces, ended
// by a space, NUL or the field's end (none: 0), or with its top bit set a
// base-256 number; nothing when it is neither, negative or too large.
std::optional<std::uint64_t> numberField(const unsigned char* field, std::size_t n);
// Whether a header's checksum field holds the sum of its bytes (the field
// taken as spaces), as unsigned or, as some old archivers made it, signed bytes.
bool checksumMatches(const unsigned char* header);

// What a pax header's records say of the member they describe.
struct PaxFields {
  std::optional<std::uint64_t> size;
  std::optional<std::string> path;
};
// Reads records ("<length> <key>=<value>\n", the length counting the whole
// record) into fields; false when they are malformed.
bool readPaxRecords(const std::string& records, PaxFields& fields);

}  // namespace tar

Verdict isTarArchive(const unsigned char* start, std::size_t n, bool whole);
void readTarArchive(ByteSource& stream, Scan& scan);
