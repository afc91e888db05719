#include "convert/psf_rip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "codec/inflate.h"
#include "convert/inflated_stream.h"
#include "convert/scan.h"
#include "convert/stream_bytes.h"
#include "fileio/file.h"

namespace {

const unsigned char kMagic[] = {'P', 'S', 'F', 0x01};
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kBufferSize = FileContext::kDefaultBufferSize;

// The rip's next size bytes, the program as stored, its CRC-32 taken as
// they are read.
class StoredProgram : public ByteSource {
 public:
  StoredProgram(ByteSource& rip, std::uint32_t size) : rip_(rip), left_(size) {}

  ByteSpan readAhead() override {
    if (left_ == 0) return {nullptr, 0};
    const ByteSpan span = rip_.readAhead();
    if (span.empty()) cutShort_ = true;
    return {span.data, static_cast<std::size_t>(std::min<std::uint64_t>(span.size, left_))};
  }
  void consume(std::size_t n) override {
    crc_.update(rip_.readAhead().data, n);
    rip_.consume(n);
    left_ -= n;
  }

  // The rip ended before the program's size did.
  bool cutShort() const { return cutShort_; }
  std::uint32_t crc() const { return crc_.value(); }

 private:
  ByteSource& rip_;
  std::uint64_t left_;
  codec::Crc32 crc_;
  bool cutShort_ = false;
};

// The program, inflated a buffer load at a time from what the rip stores;
// the stored bytes' CRC-32 is checked once they are all read.
class PsfProgram : public ByteSource {
 public:
  PsfProgram(ByteSource& rip, Scan& scan, std::uint32_t size, std::uint32_t crc)
      : stored_(rip, size),
        scan_(scan),
        inflated_(stored_, codec::Inflater::Framing::zlib, scan.input().context().buffers, kBufferSize),
        expectedCrc_(crc) {}

  ByteSpan readAhead() override {
    const ByteSpan span = inflated_.readAhead();
    if (!span.empty() || done_) return span;
    done_ = true;
    const std::string& failure = inflated_.failure();
    if (stored_.cutShort()) scan_.fail("PSF rip cut short in its program");
    if (failure == "cut short") scan_.fail("PSF program does not inflate: its zlib stream is cut short");
    if (!failure.empty()) scan_.fail("PSF program does not inflate: " + failure);
    // Bytes of the program after its zlib stream count in its CRC-32 too.
    drain(stored_);
    if (stored_.cutShort()) scan_.fail("PSF rip cut short in its program");
    if (stored_.crc() != expectedCrc_) scan_.fail("PSF rip damaged: its program's CRC-32 does not match");
    return span;
  }
  void consume(std::size_t n) override { inflated_.consume(n); }

 private:
  StoredProgram stored_;
  Scan& scan_;
  InflatedStream inflated_;
  const std::uint32_t expectedCrc_;
  bool done_ = false;  // the CRC-32 was checked, or the rip failed
};

}  // namespace

Verdict isPsfRip(const unsigned char* start, std::size_t n, bool whole) {
  return startsWithMark(start, n, whole, kMagic, sizeof kMagic);
}

void readPsfRip(ByteSource& stream, Scan& scan) {
  unsigned char header[kHeaderSize];
  if (readInto(stream, header, kHeaderSize) != kHeaderSize) scan.fail("PSF rip cut short in its header");
  const std::uint32_t reserved = littleEndian32(header + 4);
  if (skipBytes(stream, reserved) != reserved) scan.fail("PSF rip cut short in its reserved area");
  PsfProgram program(stream, scan, littleEndian32(header + 8), littleEndian32(header + 12));
  scan.readNested(program);
  drain(program);  // to the CRC-32's check, past what the program's reader left
}
