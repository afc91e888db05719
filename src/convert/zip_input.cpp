#include "convert/zip_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "codec/inflate.h"
#include "convert/inflated_stream.h"
#include "convert/scan.h"
#include "convert/stream_bytes.h"
#include "fileio/file.h"
#include "text/shown_name.h"

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034B50;
constexpr std::uint32_t kCentralHeader = 0x02014B50;
constexpr std::uint32_t kEndOfDirectory = 0x06054B50;
constexpr std::uint32_t kZip64EndOfDirectory = 0x06064B50;
constexpr std::uint32_t kZip64Locator = 0x07064B50;
constexpr std::uint32_t kDescriptor = 0x08074B50;

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndOfDirectorySize = 56;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint32_t kNoSize32 = 0xFFFFFFFF;

constexpr std::uint16_t kEncrypted = 0x0001;
constexpr std::uint16_t kStrongEncryption = 0x0040;
constexpr std::uint16_t kHasDescriptor = 0x0008;

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kAesEncrypted = 99;

std::string methodName(std::uint16_t method) {
  struct Method {
    std::uint16_t id;
    const char* name;
  };
  static const Method kMethods[] = {{1, "shrink"},  {2, "reduce"},    {3, "reduce"}, {4, "reduce"}, {5, "reduce"},
                                    {6, "implode"}, {9, "deflate64"}, {12, "bzip2"}, {14, "LZMA"},  {93, "zstd"},
                                    {95, "xz"},     {96, "JPEG"},     {98, "PPMd"}};
  for (const Method& m : kMethods) {
    if (m.id == method) return m.name;
  }
  return "method " + std::to_string(method);
}

// What reading a member needs, from its central directory entry or its
// local header.
struct Entry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;  // of the local header
  bool zip64 = false;        // its sizes have 64 bits (in a data descriptor too)

  bool folder() const { return !name.empty() && name.back() == '/'; }
  std::string reason(const std::string& why) const { return "zip member \"" + shownName(name) + "\": " + why; }
  // Why it is not read, or empty.
  std::string refusal() const {
    if ((flags & (kEncrypted | kStrongEncryption)) != 0 || method == kAesEncrypted)
      return reason("encrypted, which vantor does not open");
    if (method != kStored && method != kDeflated) {
      return reason("compressed with " + methodName(method) + ", which vantor does not read");
    }
    return {};
  }
};

// The zip64 extra field: the 64-bit values of the fields whose 32-bit value
// is all ones, in this order (a local header has both sizes).
void readZip64Extra(const unsigned char* extra, std::size_t n, Entry& entry, bool sizesAllOnes, bool csizeAllOnes,
                    bool offsetAllOnes) {
  for (std::size_t at = 0; at + 4 <= n;) {
    const std::uint16_t tag = littleEndian16(extra + at);
    const std::size_t length = littleEndian16(extra + at + 2);
    const unsigned char* field = extra + at + 4;
    at += 4 + length;
    if (at > n || tag != kZip64Extra) continue;
    entry.zip64 = true;
    std::size_t used = 0;
    auto next = [&](std::uint64_t& value, bool present) {
      if (!present || used + 8 > length) return;
      value = littleEndian64(field + used);
      used += 8;
    };
    next(entry.size, sizesAllOnes);
    next(entry.compressedSize, csizeAllOnes);
    next(entry.offset, offsetAllOnes);
    return;
  }
}

// At most a member's compressed bytes of the stream it lies in.
class LimitedSource : public ByteSource {
 public:
  LimitedSource(ByteSource& from, std::uint64_t size) : from_(from), left_(size) {}
  ByteSpan readAhead() override {
    if (left_ == 0) return {nullptr, 0};
    const ByteSpan span = from_.readAhead();
    if (span.empty()) cutShort_ = true;
    return {span.data, static_cast<std::size_t>(std::min<std::uint64_t>(span.size, left_))};
  }
  void consume(std::size_t n) override {
    from_.consume(n);
    left_ -= n;
  }
  // The stream ended before the member's last byte.
  bool cutShort() const { return cutShort_; }
  void skipRest() { left_ -= skipBytes(from_, left_); }

 private:
  ByteSource& from_;
  std::uint64_t left_;
  bool cutShort_ = false;
};

// What a member holds, decoded, with its CRC-32 and size counted as the
// scan takes it, and checked at its end against what the zip says. A member
// that fails there fails the stream read from it (Scan::fail), unless it is
// only being read to its end after that reader (quiet).
class MemberStream : public ByteSource {
 public:
  // limit: what bounds the data, when its size is known.
  MemberStream(ByteSource& data, const LimitedSource* limit, const Entry& entry, Scan& scan)
      : data_(data), limit_(limit), entry_(entry), scan_(scan) {
    if (entry.method == kDeflated) {
      inflated_.reset(new InflatedStream(data, codec::Inflater::Framing::raw, scan.input().context().buffers,
                                         scan.input().context().bufferSize));
    }
  }

  ByteSpan readAhead() override {
    if (failed_) return {nullptr, 0};
    const ByteSpan span = decoded().readAhead();
    if (!span.empty()) {
      next_ = span.data;
      return span;
    }
    if (!ended_) {
      ended_ = true;
      const std::string why = problem();
      if (!why.empty()) {
        failed_ = true;
        if (!quiet_) scan_.fail(entry_.reason(why));
        scan_.reportFailedPart(entry_.reason(why));
      }
    }
    return span;
  }
  void consume(std::size_t n) override {
    crc_.update(next_, n);
    next_ += n;
    size_ += n;
    decoded().consume(n);
  }

  // Reads what the reader of the member left, reporting a failure found
  // there as a failed part.
  void readToEnd() {
    quiet_ = true;
    for (ByteSpan span = readAhead(); !span.empty(); span = readAhead()) consume(span.size);
  }
  // The member failed, or its data could not be read to its end.
  bool failed() const { return failed_; }
  bool damaged() const { return inflated_ && !inflated_->failure().empty(); }
  std::uint32_t crc() const { return crc_.value(); }
  std::uint64_t size() const { return size_; }

 private:
  ByteSource& decoded() { return inflated_ ? static_cast<ByteSource&>(*inflated_) : data_; }

  std::string problem() const {
    if (inflated_ && !inflated_->failure().empty()) {
      return inflated_->failure() == "cut short" ? "cut short" : "damaged: " + inflated_->failure();
    }
    if (!limit_) return {};  // a data descriptor after the data gives the size and CRC-32
    if (limit_->cutShort()) return "cut short";
    if (size_ != entry_.size) return "its size does not match";
    if (crc_.value() != entry_.crc) return "CRC-32 does not match";
    return {};
  }

  ByteSource& data_;
  const LimitedSource* const limit_;
  const Entry& entry_;
  Scan& scan_;
  std::unique_ptr<InflatedStream> inflated_;
  const unsigned char* next_ = nullptr;
  codec::Crc32 crc_;
  std::uint64_t size_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool quiet_ = false;
};

// The stretches of the input that members read so far took, from their
// local headers to their data's end, merged where they meet: members laid
// out one after another make one. So many apart that they would take much
// memory, the nearest are joined across the gap between them.
class TakenSpans {
 public:
  bool overlaps(std::uint64_t begin, std::uint64_t end) const {
    auto after = spans_.upper_bound(begin);
    if (after != spans_.end() && after->first < end) return true;
    return after != spans_.begin() && std::prev(after)->second > begin;
  }
  void add(std::uint64_t begin, std::uint64_t end) {
    auto after = spans_.upper_bound(begin);
    if (after != spans_.begin() && std::prev(after)->second == begin) {
      begin = std::prev(after)->first;
      spans_.erase(std::prev(after));
    }
    if (after != spans_.end() && after->first == end) {
      end = after->second;
      after = spans_.erase(after);
    }
    if (spans_.size() >= kMostSpans) {
      // Joined to the nearer neighbour.
      const bool hasBefore = after != spans_.begin();
      const bool hasAfter = after != spans_.end();
      const std::uint64_t gapBefore = hasBefore ? begin - std::prev(after)->second : ~std::uint64_t{0};
      const std::uint64_t gapAfter = hasAfter ? after->first - end : ~std::uint64_t{0};
      if (hasBefore && gapBefore <= gapAfter) {
        begin = std::prev(after)->first;
        spans_.erase(std::prev(after));
      } else if (hasAfter) {
        end = after->second;
        spans_.erase(after);
      }
    }
    spans_[begin] = end;
  }

 private:
  static constexpr std::size_t kMostSpans = 4096;
  std::map<std::uint64_t, std::uint64_t> spans_;
};

// The input read at offsets, its bytes counted for the status line as the
// scan takes them. Moving a little forward passes over bytes already read
// in; anything else seeks.
class PositionedInput : public ByteSource {
 public:
  PositionedInput(File& file, Scan& scan) : file_(file), scan_(scan) {}
  ByteSpan readAhead() override { return file_.readAhead(); }
  void consume(std::size_t n) override {
    file_.consume(n);
    at_ += n;
    scan_.scanned(n);
  }
  void moveTo(std::uint64_t offset) {
    if (known_ && offset >= at_) {
      const ByteSpan span = file_.readAhead();
      if (offset - at_ <= span.size) {
        file_.consume(static_cast<std::size_t>(offset - at_));
        at_ = offset;
        return;
      }
    }
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        file_.seek(static_cast<std::int64_t>(offset)) != 0) {
      scan_.fail("cannot seek in the zip");
    }
    at_ = offset;
    known_ = true;
  }
  // Reads n bytes at offset into to, past the read-ahead; false when the
  // input is shorter.
  bool readAt(std::uint64_t offset, unsigned char* to, std::size_t n) {
    moveTo(offset);
    known_ = false;
    return file_.read(to, n);
  }

 private:
  File& file_;
  Scan& scan_;
  std::uint64_t at_ = 0;
  bool known_ = false;  // the file's read-ahead starts at at_
};

// The members in the order of the central directory of an input that can seek.
class DirectoryReader {
 public:
  DirectoryReader(Scan& scan, std::uint64_t size)
      : scan_(scan), size_(size), input_(scan.input(), scan), pool_(scan.input().context().buffers) {}
  ~DirectoryReader() { pool_.give(std::move(window_)); }

  enum class Found { directory, none, damaged };

  // Finds the directory: none where the input has no end record at its end
  // (a zip cut short); damaged where what the record says does not fit.
  Found find() {
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kEndOfDirectorySize + 0xFFFF));
    if (tail < kEndOfDirectorySize || !load(size_ - tail, tail)) return Found::none;
    const unsigned char* base = window_.data();
    // The last record whose comment ends within the input.
    for (std::size_t at = tail - kEndOfDirectorySize + 1; at-- > 0;) {
      const unsigned char* end = base + at;
      if (littleEndian32(end) != kEndOfDirectory) continue;
      if (at + kEndOfDirectorySize + littleEndian16(end + 20) > tail) continue;
      const std::uint64_t endAt = size_ - tail + at;
      entries_ = littleEndian16(end + 10);
      directorySize_ = littleEndian32(end + 12);
      directoryAt_ = littleEndian32(end + 16);
      std::uint64_t directoryEnd = endAt;
      scan_.scanned(kEndOfDirectorySize);
      if (entries_ == 0xFFFF || directorySize_ == kNoSize32 || directoryAt_ == kNoSize32) {
        if (!readZip64End(endAt, directoryEnd)) return Found::damaged;
      } else if (littleEndian16(end + 4) != 0 || littleEndian16(end + 6) != 0) {
        return Found::damaged;  // one disk of several
      }
      const bool fits = directoryAt_ <= directoryEnd && directorySize_ <= directoryEnd - directoryAt_;
      return fits ? Found::directory : Found::damaged;
    }
    return Found::none;
  }

  void readMembers() {
    std::uint64_t at = directoryAt_;
    const std::uint64_t end = directoryAt_ + directorySize_;
    for (std::uint64_t n = 0; n < entries_; ++n) {
      Entry entry;
      if (end - at < kCentralHeaderSize || !load(at, kCentralHeaderSize)) damaged();
      const unsigned char* header = window_.data() + (at - windowAt_);
      if (littleEndian32(header) != kCentralHeader) damaged();
      const std::size_t nameSize = littleEndian16(header + 28);
      const std::size_t extraSize = littleEndian16(header + 30);
      const std::size_t commentSize = littleEndian16(header + 32);
      const std::uint64_t entrySize = kCentralHeaderSize + nameSize + extraSize + commentSize;
      if (end - at < entrySize || !load(at, kCentralHeaderSize + nameSize + extraSize)) damaged();
      header = window_.data() + (at - windowAt_);
      entry.flags = littleEndian16(header + 8);
      entry.method = littleEndian16(header + 10);
      entry.crc = littleEndian32(header + 16);
      entry.compressedSize = littleEndian32(header + 20);
      entry.size = littleEndian32(header + 24);
      entry.offset = littleEndian32(header + 42);
      entry.name.assign(reinterpret_cast<const char*>(header + kCentralHeaderSize), nameSize);
      readZip64Extra(header + kCentralHeaderSize + nameSize, extraSize, entry, entry.size == kNoSize32,
                     entry.compressedSize == kNoSize32, entry.offset == kNoSize32);
      scan_.scanned(static_cast<std::size_t>(entrySize));
      at += entrySize;
      readMember(entry);
    }
  }

 private:
  static constexpr std::size_t kWindowSize = 136 * 1024;  // the longest entry's fields before its comment

  [[noreturn]] void damaged() { scan_.fail("the zip's central directory is damaged"); }

  bool readZip64End(std::uint64_t endAt, std::uint64_t& directoryEnd) {
    if (endAt < kZip64LocatorSize || !load(endAt - kZip64LocatorSize, kZip64LocatorSize)) return false;
    const unsigned char* locator = window_.data() + (endAt - kZip64LocatorSize - windowAt_);
    if (littleEndian32(locator) != kZip64Locator) return false;
    const std::uint64_t recordAt = littleEndian64(locator + 8);
    if (recordAt > endAt - kZip64LocatorSize || endAt - kZip64LocatorSize - recordAt < kZip64EndOfDirectorySize ||
        !load(recordAt, kZip64EndOfDirectorySize)) {
      return false;
    }
    const unsigned char* record = window_.data() + (recordAt - windowAt_);
    if (littleEndian32(record) != kZip64EndOfDirectory || littleEndian32(record + 16) != 0 ||
        littleEndian32(record + 20) != 0)
      return false;
    entries_ = littleEndian64(record + 32);
    directorySize_ = littleEndian64(record + 40);
    directoryAt_ = littleEndian64(record + 48);
    directoryEnd = recordAt;
    scan_.scanned(kZip64LocatorSize + kZip64EndOfDirectorySize);
    return true;
  }

  // Makes the window hold n bytes at offset; false where the input is shorter.
  bool load(std::uint64_t offset, std::size_t n) {
    if (offset >= windowAt_ && offset - windowAt_ <= windowHeld_ && windowHeld_ - (offset - windowAt_) >= n) {
      return true;
    }
    if (offset > size_ || size_ - offset < n) return false;
    if (!window_) window_ = pool_.take(kWindowSize);
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, size_ - offset));
    windowHeld_ = 0;
    if (!input_.readAt(offset, window_.data(), length)) return false;
    windowAt_ = offset;
    windowHeld_ = length;
    return true;
  }

  void readMember(const Entry& entry) {
    if (entry.folder() || entry.size == 0) return;
    const std::string refusal = entry.refusal();
    if (!refusal.empty()) return scan_.reportFailedPart(refusal);
    unsigned char local[kLocalHeaderSize];
    input_.moveTo(entry.offset);
    if (readInto(input_, local, sizeof local) != sizeof local || littleEndian32(local) != kLocalHeader) {
      return scan_.reportFailedPart(entry.reason("no local header where the central directory says"));
    }
    const std::uint64_t dataAt =
        entry.offset + kLocalHeaderSize + littleEndian16(local + 26) + littleEndian16(local + 28);
    if (dataAt > size_ || entry.compressedSize > size_ - dataAt) {
      return scan_.reportFailedPart(entry.reason("its data runs past the end of the zip"));
    }
    const std::uint64_t dataEnd = dataAt + entry.compressedSize;
    if (taken_.overlaps(entry.offset, dataEnd)) {
      return scan_.reportFailedPart(entry.reason("its data overlaps another member's"));
    }
    taken_.add(entry.offset, dataEnd);
    input_.moveTo(dataAt);
    LimitedSource data(input_, entry.compressedSize);
    MemberStream member(data, &data, entry, scan_);
    scan_.readNested(member);
    if (!member.failed()) member.readToEnd();
  }

  Scan& scan_;
  const std::uint64_t size_;
  PositionedInput input_;
  BufferPool& pool_;
  Buffer window_;
  std::uint64_t windowAt_ = 0;
  std::size_t windowHeld_ = 0;
  std::uint64_t entries_ = 0;
  std::uint64_t directorySize_ = 0;
  std::uint64_t directoryAt_ = 0;
  TakenSpans taken_;
};

// The members one after another from their local headers, for a stream
// that cannot seek.
class LocalHeaderReader {
 public:
  LocalHeaderReader(ByteSource& stream, Scan& scan) : stream_(stream), scan_(scan) {}

  void readMembers() {
    for (;;) {
      unsigned char header[kLocalHeaderSize];
      const std::size_t got = readInto(stream_, header, 4);
      if (got == 0 && lastCutShort_) return;  // already said
      if (got < 4) scan_.fail("zip cut short: it ends before its central directory");
      const std::uint32_t signature = littleEndian32(header);
      if (signature == kCentralHeader || signature == kEndOfDirectory || signature == kZip64EndOfDirectory) {
        return passDirectory(signature);
      }
      if (signature != kLocalHeader) scan_.fail("zip damaged: no member header where one should be");
      if (readInto(stream_, header + 4, kLocalHeaderSize - 4) != kLocalHeaderSize - 4) cutShort();
      Entry entry;
      entry.flags = littleEndian16(header + 6);
      entry.method = littleEndian16(header + 8);
      entry.crc = littleEndian32(header + 14);
      entry.compressedSize = littleEndian32(header + 18);
      entry.size = littleEndian32(header + 22);
      std::string extra(littleEndian16(header + 28), '\0');
      entry.name.resize(littleEndian16(header + 26));
      if (readInto(stream_, reinterpret_cast<unsigned char*>(&entry.name[0]), entry.name.size()) != entry.name.size() ||
          readInto(stream_, reinterpret_cast<unsigned char*>(&extra[0]), extra.size()) != extra.size()) {
        cutShort();
      }
      const bool allOnes = entry.size == kNoSize32 || entry.compressedSize == kNoSize32;
      readZip64Extra(reinterpret_cast<const unsigned char*>(extra.data()), extra.size(), entry, allOnes, allOnes,
                     false);
      readMember(entry);
    }
  }

 private:
  [[noreturn]] void cutShort() { scan_.fail("zip cut short"); }

  // Passes over the central directory, whose first signature has been
  // taken, to its end record, and over whatever follows that.
  void passDirectory(std::uint32_t signature) {
    unsigned char fields[kCentralHeaderSize];
    for (;;) {
      if (signature == kEndOfDirectory) {
        if (readInto(stream_, fields + 4, kEndOfDirectorySize - 4) != kEndOfDirectorySize - 4) cutShort();
        skipBytes(stream_, std::numeric_limits<std::uint64_t>::max());
        return;
      }
      if (signature == kCentralHeader) {
        if (readInto(stream_, fields + 4, kCentralHeaderSize - 4) != kCentralHeaderSize - 4) cutShort();
        const std::uint64_t rest =
            std::uint64_t{littleEndian16(fields + 28)} + littleEndian16(fields + 30) + littleEndian16(fields + 32);
        if (skipBytes(stream_, rest) != rest) cutShort();
      } else if (signature == kZip64EndOfDirectory) {
        if (readInto(stream_, fields + 4, 8) != 8) cutShort();
        const std::uint64_t rest = littleEndian64(fields + 4);
        if (skipBytes(stream_, rest) != rest) cutShort();
      } else if (signature == kZip64Locator) {
        if (skipBytes(stream_, kZip64LocatorSize - 4) != kZip64LocatorSize - 4) cutShort();
      } else {
        scan_.fail("the zip's central directory is damaged");
      }
      if (readInto(stream_, fields, 4) != 4) cutShort();
      signature = littleEndian32(fields);
    }
  }

  void readMember(const Entry& entry) {
    const bool descriptor = (entry.flags & kHasDescriptor) != 0;
    const std::string refusal = entry.refusal();
    const bool passedOver = entry.folder() || (!descriptor && entry.size == 0);
    if (!descriptor && (passedOver || !refusal.empty())) {
      if (!refusal.empty() && !passedOver) scan_.reportFailedPart(refusal);
      if (skipBytes(stream_, entry.compressedSize) != entry.compressedSize) cutShort();
      return;
    }
    if (descriptor && (entry.method != kDeflated || !refusal.empty())) {
      // Only the descriptor after the data says where it ends, and whether
      // the member is empty.
      const std::uint64_t size = skipToDescriptor(entry.zip64);
      if (size == kNotFound) cutShort();
      if (passedOver || size == 0) return;
      scan_.reportFailedPart(!refusal.empty() ? refusal
                                              : entry.reason("stored with its size after its data, which vantor "
                                                             "reads only from a file it can seek in"));
      return;
    }
    if (descriptor) {
      MemberStream member(stream_, nullptr, entry, scan_);
      read(member);
      if (member.damaged()) scan_.fail(entry.reason("damaged: the members after it cannot be found"));
      readDescriptor(entry, member);
    } else {
      LimitedSource data(stream_, entry.compressedSize);
      MemberStream member(data, &data, entry, scan_);
      read(member);
      data.skipRest();
      lastCutShort_ = data.cutShort();
      if (lastCutShort_) {
        if (!member.failed()) scan_.reportFailedPart(entry.reason("cut short"));
      }
    }
  }

  void read(MemberStream& member) {
    scan_.readNested(member);
    if (!member.failed()) member.readToEnd();
  }

  void readDescriptor(const Entry& entry, const MemberStream& member) {
    const std::size_t sizes = entry.zip64 ? 16 : 8;
    unsigned char descriptor[4 + 4 + 16];
    if (readInto(stream_, descriptor, 4) != 4) cutShort();
    std::size_t at = littleEndian32(descriptor) == kDescriptor ? 4 : 0;
    if (readInto(stream_, descriptor + 4, at + sizes) != at + sizes) cutShort();
    const std::uint32_t crc = littleEndian32(descriptor + at);
    const std::uint64_t size = entry.zip64 ? littleEndian64(descriptor + at + 12) : littleEndian32(descriptor + at + 8);
    if (member.failed() || entry.folder()) return;
    if (member.size() != size) {
      scan_.reportFailedPart(entry.reason("its size does not match"));
    } else if (member.crc() != crc) {
      scan_.reportFailedPart(entry.reason("CRC-32 does not match"));
    }
  }

  // Passes over data whose end only the data descriptor after it marks:
  // its signature followed by a CRC-32 and the compressed size that the
  // distance from the data's start is, and returns that size; kNotFound
  // where the stream ends first.
  static constexpr std::uint64_t kNotFound = ~std::uint64_t{0};
  std::uint64_t skipToDescriptor(bool zip64) {
    const std::size_t length = zip64 ? 24 : 16;
    unsigned char last[32];  // the bytes taken last, by their offset mod 32
    std::uint64_t taken = 0;
    for (ByteSpan span = stream_.readAhead(); !span.empty(); span = stream_.readAhead()) {
      for (std::size_t i = 0; i < span.size; ++i) {
        last[taken++ & 31] = span.data[i];
        if (taken < length) continue;
        const std::uint64_t start = taken - length;
        unsigned char d[24];
        if (last[start & 31] != 'P') continue;
        for (std::size_t k = 0; k < length; ++k) d[k] = last[(start + k) & 31];
        if (littleEndian32(d) != kDescriptor) continue;
        const std::uint64_t size = zip64 ? littleEndian64(d + 8) : littleEndian32(d + 8);
        if (size != start) continue;
        stream_.consume(i + 1);
        return size;
      }
      stream_.consume(span.size);
    }
    return kNotFound;
  }

  ByteSource& stream_;
  Scan& scan_;
  bool lastCutShort_ = false;
};

}  // namespace

Verdict isZip(const unsigned char* start, std::size_t n, bool whole) {
  static const unsigned char kMark[] = {'P', 'K', 0x03, 0x04};
  return startsWithMark(start, n, whole, kMark, sizeof kMark);
}

void readZip(ByteSource& stream, Scan& scan) {
  const std::int64_t size = scan.readingInput() ? scan.input().knownSize() : -1;
  if (size >= 0) {
    DirectoryReader directory(scan, static_cast<std::uint64_t>(size));
    const DirectoryReader::Found found = directory.find();
    if (found == DirectoryReader::Found::directory) return directory.readMembers();
    // A zip cut short is read as far as it goes, which tells where it ends.
    if (found == DirectoryReader::Found::damaged) {
      scan.reportFailedPart("the zip's central directory is damaged: its members are read from their local headers");
    }
    PositionedInput input(scan.input(), scan);
    input.moveTo(0);
    LocalHeaderReader(input, scan).readMembers();
    return;
  }
  LocalHeaderReader(stream, scan).readMembers();
}
