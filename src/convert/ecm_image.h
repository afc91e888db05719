// ECM images: a raw CD image with what its sectors can make again (sync,
// EDC, ECC) left out, as records of literal bytes and of sectors of each
// data kind, ending with an end code and the EDC of the whole image. The
// image is decoded back and read through the table of input kinds again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/input_kinds.h"
#include "fileio/byte_source.h"

class Scan;

// A record header: 1 to 5 bytes. The first holds the type (bits 1-0) and the
// count's low 5 bits (6-2), each further one 7 more bits; bit 7 says another
// byte follows. The count is the value + 1; the value FFFFFFFF ends the records.
struct EcmRecordHeader {
  enum class Status { incomplete, record, end, damaged };
  Status status;
  int type;             // 0 literal bytes, 1 mode 1, 2 mode 2 form 1, 3 mode 2 form 2 sectors
  std::uint64_t count;  // of bytes or sectors
  std::size_t length;   // bytes of the header
};
EcmRecordHeader parseEcmRecordHeader(const unsigned char* bytes, std::size_t n);

Verdict isEcmImage(const unsigned char* start, std::size_t n, bool whole);
void readEcmImage(ByteSource& stream, Scan& scan);
