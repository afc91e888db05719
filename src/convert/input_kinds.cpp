#include "convert/input_kinds.h"

#include "convert/chd_image.h"
#include "convert/gzip_input.h"
#include "convert/plain_input.h"
#include "convert/raw_image.h"
#include "convert/zip_input.h"

namespace {

// Tried in this order: a kind whose mark is longer or rarer before one that
// could take its bytes by chance; a plain input last.
const InputKind kInputKinds[] = {
    {"a CHD image", isChdImage, readChdImage, true},
    {"a zip archive", isZip, readZip, true},
    {"a gzip file", isGzip, readGzip, true},
    {"a raw CD image", isRawImage, readRawImage, false},
    {"a file", isPlainInput, readPlainInput, false},
};

}  // namespace

const InputKind* kindOf(const unsigned char* start, std::size_t n, bool whole) {
  for (const InputKind& kind : kInputKinds) {
    switch (kind.recognises(start, n, whole)) {
      case Verdict::yes:
        return &kind;
      case Verdict::undecided:
        return nullptr;
      case Verdict::no:
        break;
    }
  }
  return nullptr;  // not reached: a plain input is the last row
}
