/*
 * Recognises packed formats by their first bytes and ends the reading of such a stream with a
 * message. Both templates use the format number as the index of one row, which gives the mark to
 * compare and the words to report. The refusal takes nothing from the stream.
 */
#include "convert/refused_formats.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "convert/scan.h"

namespace {

// A mark is its bytes, '?' standing for any digit 1-9 (bzip2's block size).
struct Refused {
  const char* mark;
  // Kept beside the mark because marks hold zero bytes: the PBP one starts with a zero, where
  // strlen would give 0.
  std::size_t markSize;
  const char* name;
  const char* what;
};

// Rows stand in the order of RefusedFormat, whose values index them; a new format needs the same
// place in both.
const Refused kRefused[] = {
    {"7z\xBC\xAF\x27\x1C", 6, "a 7z archive", "extract it first"},
    {"\xFD\x37\x7A\x58\x5A\x00", 6, "an xz file", "decompress it first"},
    {"BZh?\x31\x41\x59\x26\x53\x59", 10, "a bzip2 file", "decompress it first"},
    {"Rar!\x1A\x07", 6, "a rar archive", "extract it first"},
    {"\x28\xB5\x2F\xFD", 4, "a zstd file", "decompress it first"},
    {"\0PBP", 4, "a PSP EBOOT", "extract the disc image it holds first"},
};

bool markByteMatches(char mark, unsigned char byte) {
  return mark == '?' ? byte >= '1' && byte <= '9' : static_cast<unsigned char>(mark) == byte;
}

}  // namespace

template <int format>
Verdict isRefusedFormat(const unsigned char* start, std::size_t n, bool whole) {
  const Refused& refused = kRefused[format];
  const std::size_t have = std::min(n, refused.markSize);
  // Compares what is there, so a wrong byte says no at once. The three bytes BZh alone match so
  // far and stay undecided, or give no if the stream ends there.
  for (std::size_t i = 0; i < have; ++i) {
    if (!markByteMatches(refused.mark[i], start[i])) return Verdict::no;
  }
  if (have == refused.markSize) return Verdict::yes;
  return whole ? Verdict::no : Verdict::undecided;
}

template <int format>
void refuseFormat(ByteSource&, Scan& scan) {
  const Refused& refused = kRefused[format];
  scan.fail(std::string(refused.name) + ", which vantor does not open: " + refused.what);
}

// The rows of the table of input kinds, one a format.
template Verdict isRefusedFormat<k7z>(const unsigned char*, std::size_t, bool);
template Verdict isRefusedFormat<kXz>(const unsigned char*, std::size_t, bool);
template Verdict isRefusedFormat<kBzip2>(const unsigned char*, std::size_t, bool);
template Verdict isRefusedFormat<kRar>(const unsigned char*, std::size_t, bool);
template Verdict isRefusedFormat<kZstd>(const unsigned char*, std::size_t, bool);
template Verdict isRefusedFormat<kPspEboot>(const unsigned char*, std::size_t, bool);
template void refuseFormat<k7z>(ByteSource&, Scan&);
template void refuseFormat<kXz>(ByteSource&, Scan&);
template void refuseFormat<kBzip2>(ByteSource&, Scan&);
template void refuseFormat<kRar>(ByteSource&, Scan&);
template void refuseFormat<kZstd>(ByteSource&, Scan&);
template void refuseFormat<kPspEboot>(ByteSource&, Scan&);
