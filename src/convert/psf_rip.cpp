#include "convert/psf_rip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "codec/inflate.h"
#include "convert/scan.h"
#include "convert/stream_bytes.h"
#include "fileio/buffer_pool.h"
#include "fileio/file.h"

namespace {

const unsigned char kMagic[] = {'P', 'S', 'F', 0x01};
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kBufferSize = FileContext::kDefaultBufferSize;

// The program inflated a buffer load at a time from the rip's next size
// bytes, whose CRC-32 is checked once they are all read.
class PsfProgram : public ByteSource {
 public:
  PsfProgram(ByteSource& rip, Scan& scan, std::uint32_t size, std::uint32_t crc)
      : rip_(rip),
        scan_(scan),
        pool_(scan.input().context().buffers),
        buffer_(pool_.take(kBufferSize)),
        left_(size),
        expectedCrc_(crc) {}
  ~PsfProgram() override { pool_.give(std::move(buffer_)); }
  PsfProgram(const PsfProgram&) = delete;
  PsfProgram& operator=(const PsfProgram&) = delete;

  ByteSpan readAhead() override {
    while (next_ == end_ && !done_) {
      if (!damage_.empty()) fail(damage_);
      inflateMore();
    }
    return {next_, static_cast<std::size_t>(end_ - next_)};
  }
  void consume(std::size_t n) override { next_ += n; }

 private:
  [[noreturn]] void fail(const std::string& reason) {
    done_ = true;
    next_ = end_ = nullptr;
    scan_.fail(reason);
  }

  void inflateMore() {
    if (inflated_) {
      // Bytes of the program after its zlib stream count in its CRC-32 too.
      while (left_ != 0) {
        const ByteSpan span = rip_.readAhead();
        if (span.empty()) fail("PSF rip cut short in its program");
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(span.size, left_));
        crc_.update(span.data, take);
        rip_.consume(take);
        left_ -= take;
      }
      if (crc_.value() != expectedCrc_) fail("PSF rip damaged: its program's CRC-32 does not match");
      done_ = true;
      return;
    }
    if (left_ == 0) fail("PSF program does not inflate: its zlib stream is cut short");
    const ByteSpan span = rip_.readAhead();
    if (span.empty()) fail("PSF rip cut short in its program");
    const std::size_t offered = static_cast<std::size_t>(std::min<std::uint64_t>(span.size, left_));
    const codec::Inflater::Step step = inflater_.inflate(span.data, offered, buffer_.data(), kBufferSize);
    crc_.update(span.data, step.used);
    rip_.consume(step.used);
    left_ -= step.used;
    // What was inflated before the damage is handed out first.
    if (step.status == codec::Inflater::Status::damaged) {
      damage_ = std::string("PSF program does not inflate: ") + inflater_.reason();
    }
    if (step.status == codec::Inflater::Status::ended) inflated_ = true;
    next_ = buffer_.data();
    end_ = next_ + step.written;
  }

  ByteSource& rip_;
  Scan& scan_;
  BufferPool& pool_;
  Buffer buffer_;
  codec::Inflater inflater_{codec::Inflater::Framing::zlib};
  codec::Crc32 crc_;
  std::uint64_t left_;  // of the program's stored bytes, not yet read
  const std::uint32_t expectedCrc_;
  unsigned char* next_ = nullptr;  // inflated and not yet taken: [next_, end_)
  unsigned char* end_ = nullptr;
  std::string damage_;     // of the zlib stream, told once what came before it is taken
  bool inflated_ = false;  // the zlib stream has ended
  bool done_ = false;      // and the CRC-32 was checked, or the rip failed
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
