#include "convert/gzip_input.h"

#include <algorithm>
#include <string>

#include "convert/inflated_stream.h"
#include "convert/scan.h"
#include "fileio/file.h"

namespace {

const unsigned char kMagic[] = {0x1F, 0x8B};

// The members of a gzip file as one stream. After the last member, bytes
// that start no member are reported and passed over, as gzip does; zero
// bytes (a tape's or a disk's padding) are passed over quietly, as gzip
// passes them.
class GzipStream : public ByteSource {
 public:
  GzipStream(ByteSource& compressed, Scan& scan)
      : compressed_(compressed),
        scan_(scan),
        inflated_(compressed, codec::Inflater::Framing::gzip, scan.input().context().buffers,
                  scan.input().context().bufferSize) {}

  ByteSpan readAhead() override {
    for (;;) {
      const ByteSpan span = inflated_.readAhead();
      if (!span.empty() || failed_) return span;
      if (!inflated_.failure().empty()) {
        failed_ = true;
        scan_.fail(reason(inflated_.failure()));
      }
      if (!nextMember()) return span;
    }
  }
  void consume(std::size_t n) override { inflated_.consume(n); }

  // The data could not be decoded on: that has been reported.
  bool failed() const { return failed_; }

 private:
  // After a member's end: true when another member follows.
  bool nextMember() {
    if (finished_) return false;
    ByteSpan span = compressed_.readAhead();
    if (span.empty()) return finish();
    if (span.data[0] == kMagic[0]) {
      // The second byte may be in the next span: the first is handed to zlib apart.
      compressed_.consume(1);
      span = compressed_.readAhead();
      if (!span.empty() && span.data[0] == kMagic[1]) {
        inflated_.restart(kMagic, 1);
        return true;
      }
      return trailing();
    }
    while (!span.empty()) {
      const unsigned char* nonZero = std::find_if(span.data, span.data + span.size, [](unsigned char b) { return b; });
      compressed_.consume(static_cast<std::size_t>(nonZero - span.data));
      if (nonZero != span.data + span.size) return trailing();
      span = compressed_.readAhead();
    }
    return finish();
  }

  // The words of the inflater for a trailer that does not match, plainer.
  static std::string reason(const std::string& failure) {
    if (failure == "cut short") return "gzip data cut short";
    if (failure == "incorrect data check") return "gzip data damaged: its CRC-32 does not match";
    if (failure == "incorrect length check") return "gzip data damaged: its length does not match";
    return "gzip data damaged: " + failure;
  }

  bool trailing() {
    scan_.reportFailedPart("trailing bytes ignored");
    for (ByteSpan span = compressed_.readAhead(); !span.empty(); span = compressed_.readAhead()) {
      compressed_.consume(span.size);
    }
    return finish();
  }

  bool finish() {
    finished_ = true;
    return false;
  }

  ByteSource& compressed_;
  Scan& scan_;
  InflatedStream inflated_;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace

Verdict isGzip(const unsigned char* start, std::size_t n, bool whole) {
  return startsWithMark(start, n, whole, kMagic, sizeof kMagic);
}

void readGzip(ByteSource& stream, Scan& scan) {
  GzipStream inflated(stream, scan);
  // A failure of the data itself fails the stream the scan reads, and is
  // counted there once.
  scan.readNested(inflated);
  if (inflated.failed()) return;
  // Read to the end, also after a reader that stops early, so that every
  // check is made.
  for (ByteSpan span = inflated.readAhead(); !span.empty(); span = inflated.readAhead()) inflated.consume(span.size);
}
