#include "convert/ecm_image.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codec/cd_ecc.h"
#include "convert/scan.h"
#include "convert/stream_bytes.h"
#include "fileio/buffer_pool.h"
#include "fileio/file.h"

namespace {

const unsigned char kMagic[] = {'E', 'C', 'M', 0};
constexpr std::size_t kMaxHeaderLength = 5;
constexpr std::size_t kAddressSize = 3;
constexpr std::size_t kSubheaderSize = 4;
constexpr std::size_t kSubheaderAt = 16;
constexpr std::size_t kMode1DataAt = 16;
constexpr std::size_t kMode2DataAt = 24;
constexpr std::size_t kForm1DataSize = 2048;
constexpr std::size_t kForm2DataSize = 2324;
// What a mode 2 sector record stands for: the sector from its subheader on.
constexpr std::size_t kMode2Size = cd::kSectorSize - kSubheaderAt;
// Room before the first sector, so that a mode 2 sector, made in place from
// 16 bytes before its first, can start the buffer.
constexpr std::size_t kHeadroom = kSubheaderAt;
constexpr std::size_t kSectorsPerLoad = 56;
constexpr std::size_t kBufferSize = kHeadroom + kSectorsPerLoad * cd::kSectorSize;

// The raw image an ECM image stands for, decoded a buffer load of sectors at
// a time; literal bytes are lent on straight from the ECM image. The EDC of
// everything handed out runs along, and is checked against the one after
// the end code before the end is handed out.
class EcmDecoder : public ByteSource {
 public:
  EcmDecoder(ByteSource& image, Scan& scan)
      : image_(image), scan_(scan), pool_(scan.input().context().buffers), buffer_(pool_.take(kBufferSize)) {}
  ~EcmDecoder() override { pool_.give(std::move(buffer_)); }
  EcmDecoder(const EcmDecoder&) = delete;
  EcmDecoder& operator=(const EcmDecoder&) = delete;

  ByteSpan readAhead() override {
    while (true) {
      if (next_ != end_) return {next_, static_cast<std::size_t>(end_ - next_)};
      if (done_) return {nullptr, 0};
      if (cutShort_) fail("ECM image cut short in a record");
      if (literalsLeft_ != 0) {
        const ByteSpan span = image_.readAhead();
        if (span.empty()) fail("ECM image cut short in a record");
        literal_ = {span.data, static_cast<std::size_t>(std::min<std::uint64_t>(span.size, literalsLeft_))};
        return literal_;
      }
      if (sectorsLeft_ != 0) {
        decodeSectors();
      } else {
        nextRecord();
      }
    }
  }

  void consume(std::size_t n) override {
    if (next_ != end_) {
      next_ += n;
      return;
    }
    edc_ = cd::edc(literal_.data, n, edc_);
    image_.consume(n);
    literal_.data += n;
    literal_.size -= n;
    literalsLeft_ -= n;
  }

 private:
  [[noreturn]] void fail(const char* reason) {
    done_ = true;
    next_ = end_ = nullptr;
    scan_.fail(reason);
  }

  void nextRecord() {
    unsigned char bytes[kMaxHeaderLength];
    std::size_t n = 0;
    EcmRecordHeader header;
    do {
      if (readInto(image_, bytes + n, 1) == 0) fail("ECM image cut short: no end code");
      header = parseEcmRecordHeader(bytes, ++n);
    } while (header.status == EcmRecordHeader::Status::incomplete);
    switch (header.status) {
      case EcmRecordHeader::Status::damaged: fail("ECM image damaged: a record header is too long");
      case EcmRecordHeader::Status::end: {
        unsigned char stored[4];
        if (readInto(image_, stored, sizeof stored) != sizeof stored) fail("ECM image cut short in its checksum");
        if (littleEndian32(stored) != edc_) fail("ECM image damaged: its checksum does not match");
        done_ = true;
        return;
      }
      default: break;
    }
    type_ = header.type;
    if (type_ == 0) {
      literalsLeft_ = header.count;
    } else {
      sectorsLeft_ = header.count;
    }
  }

  // False when the image ends first.
  bool take(unsigned char* to, std::size_t n) {
    cutShort_ = readInto(image_, to, n) != n;
    return !cutShort_;
  }

  // The sectors of the record that fit in the buffer; those decoded before
  // the image turns out cut short are handed out before it fails.
  void decodeSectors() {
    unsigned char* const out = buffer_.data();
    std::size_t at = kHeadroom;
    while (sectorsLeft_ != 0 && at + cd::kSectorSize <= kBufferSize) {
      if (type_ == 1) {
        unsigned char* sector = out + at;
        if (!take(sector + cd::kHeaderAt, kAddressSize) || !take(sector + kMode1DataAt, kForm1DataSize)) break;
        cd::completeMode1(sector);
        at += cd::kSectorSize;
      } else {
        // Bytes 0-15 of the sector are the end of the one before, which
        // completing a mode 2 sector leaves as they are.
        unsigned char* sector = out + at - kSubheaderAt;
        if (!take(sector + kSubheaderAt, kSubheaderSize)) break;
        std::memcpy(sector + kSubheaderAt + kSubheaderSize, sector + kSubheaderAt, kSubheaderSize);
        if (type_ == 2) {
          if (!take(sector + kMode2DataAt, kForm1DataSize)) break;
          cd::completeMode2Form1(sector);
        } else {
          if (!take(sector + kMode2DataAt, kForm2DataSize)) break;
          cd::completeMode2Form2(sector);
        }
        at += kMode2Size;
      }
      --sectorsLeft_;
    }
    next_ = out + kHeadroom;
    end_ = out + at;
    edc_ = cd::edc(next_, at - kHeadroom, edc_);
  }

  ByteSource& image_;
  Scan& scan_;
  BufferPool& pool_;
  Buffer buffer_;
  unsigned char* next_ = nullptr;  // decoded sectors not yet taken: [next_, end_)
  unsigned char* end_ = nullptr;
  ByteSpan literal_{nullptr, 0};  // the image's bytes last lent out as a literal record's
  std::uint64_t literalsLeft_ = 0;
  std::uint64_t sectorsLeft_ = 0;
  int type_ = 0;
  std::uint32_t edc_ = 0;
  bool cutShort_ = false;  // in the sectors decoded last
  bool done_ = false;      // the end code was read and checked, or the image failed
};

}  // namespace

EcmRecordHeader parseEcmRecordHeader(const unsigned char* bytes, std::size_t n) {
  using Status = EcmRecordHeader::Status;
  if (n == 0) return {Status::incomplete, 0, 0, 0};
  const int type = bytes[0] & 3;
  std::uint64_t value = (bytes[0] >> 2) & 0x1F;
  unsigned shift = 5;
  std::size_t length = 1;
  for (unsigned char byte = bytes[0]; (byte & 0x80) != 0; shift += 7) {
    if (length == kMaxHeaderLength) return {Status::damaged, type, 0, length};
    if (length == n) return {Status::incomplete, type, 0, length};
    byte = bytes[length++];
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
  }
  if (value > 0xFFFFFFFFu) return {Status::damaged, type, 0, length};
  if (value == 0xFFFFFFFFu) return {Status::end, type, 0, length};
  return {Status::record, type, value + 1, length};
}

Verdict isEcmImage(const unsigned char* start, std::size_t n, bool whole) {
  return startsWithMark(start, n, whole, kMagic, sizeof kMagic);
}

void readEcmImage(ByteSource& stream, Scan& scan) {
  skipBytes(stream, sizeof kMagic);
  EcmDecoder image(stream, scan);
  scan.readNested(image);
  // What the image's reader left (a tar's padding after its end), up to the
  // end code and the checksum.
  drain(image);
}
