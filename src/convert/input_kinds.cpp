#include "convert/input_kinds.h"

#include <algorithm>

#include "convert/chd_image.h"
#include "convert/ecm_image.h"
#include "convert/gzip_input.h"
#include "convert/plain_input.h"
#include "convert/psf_rip.h"
#include "convert/raw_image.h"
#include "convert/refused_formats.h"
#include "convert/tar_archive.h"
#include "convert/zip_input.h"

namespace {

// Tried in this order: a kind whose mark is longer or rarer before one that
// could take its bytes by chance; a plain input last.
const InputKind kInputKinds[] = {
    {"a CHD image", isChdImage, readChdImage, true},
    {"a 7z archive", isRefusedFormat<k7z>, refuseFormat<k7z>, false},
    {"an xz file", isRefusedFormat<kXz>, refuseFormat<kXz>, false},
    {"a bzip2 file", isRefusedFormat<kBzip2>, refuseFormat<kBzip2>, false},
    {"a rar archive", isRefusedFormat<kRar>, refuseFormat<kRar>, false},
    {"a zstd file", isRefusedFormat<kZstd>, refuseFormat<kZstd>, false},
    {"a PSP EBOOT", isRefusedFormat<kPspEboot>, refuseFormat<kPspEboot>, false},
    {"an ECM image", isEcmImage, readEcmImage, true},
    {"a PSF rip", isPsfRip, readPsfRip, true},
    {"a tar archive", isTarArchive, readTarArchive, true},
    {"a zip archive", isZip, readZip, true},
    {"a gzip file", isGzip, readGzip, true},
    {"a raw CD image", isRawImage, readRawImage, false},
    {"a file", isPlainInput, readPlainInput, false},
};

}  // namespace

Verdict startsWithMark(const unsigned char* start, std::size_t n, bool whole, const unsigned char* mark,
                       std::size_t size) {
  const std::size_t have = std::min(n, size);
  // Most streams differ from most marks at the first byte, which is told
  // without a call to compare the rest.
  if (have != 0 && start[0] != mark[0]) return Verdict::no;
  if (!std::equal(start, start + have, mark)) return Verdict::no;
  return have == size ? Verdict::yes : whole ? Verdict::no : Verdict::undecided;
}

const InputKind* kindOf(const unsigned char* start, std::size_t n, bool whole) {
  for (const InputKind& kind : kInputKinds) {
    switch (kind.recognises(start, n, whole)) {
      case Verdict::yes: return &kind;
      case Verdict::undecided: return nullptr;
      case Verdict::no: break;
    }
  }
  return nullptr;  // not reached: a plain input is the last row
}
