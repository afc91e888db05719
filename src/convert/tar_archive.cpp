/*
 * Reads a tar archive front to back and scans each regular member that holds data as a stream of
 * its own. The reader takes a header block, checks it, settles the size, has the entry read or
 * skipped, then passes the padding. Extended headers leave a size or name in the reader's state
 * for members that follow. A member lends the archive's spans cut to its size, so its reader never
 * sees past it. A failure while a member is read ends at readNested; one in the reader itself
 * leaves as EStreamFailed.
 */
#include "convert/tar_archive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "convert/scan.h"
#include "convert/stream_bytes.h"
#include "text/shown_name.h"

namespace tar {
namespace {

constexpr std::size_t kNameAt = 0, kNameSize = 100;
constexpr std::size_t kSizeAt = 124, kSizeSize = 12;
constexpr std::size_t kChecksumAt = 148, kChecksumSize = 8;
constexpr std::size_t kTypeAt = 156;
constexpr std::size_t kMagicAt = 257;
constexpr std::size_t kPrefixAt = 345, kPrefixSize = 155;
constexpr std::uint64_t kMaxSize = std::numeric_limits<std::int64_t>::max();
// Longer extended headers than these are not held whole.
constexpr std::uint64_t kMaxPaxHeader = 1024 * 1024;
constexpr std::size_t kMaxLongName = 64 * 1024;

bool isUstar(const unsigned char* header) { return std::memcmp(header + kMagicAt, "ustar", 5) == 0; }
// POSIX's ustar, whose prefix field holds the start of a long name (GNU's
// "ustar  " keeps other things there).
bool isPosixUstar(const unsigned char* header) { return std::memcmp(header + kMagicAt, "ustar\0", 6) == 0; }

std::string field(const unsigned char* at, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), n));
}

// Digits alone make a number: empty text, a sign or a space gives nullopt. The limit is tested
// before multiplying, so value never passes kMaxSize.
std::optional<std::uint64_t> decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || value > (kMaxSize - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

// Reads either form of a tar number. Octal text such as 00000001274 gives 700; a first byte with
// its top bit set starts a big-endian binary number, so the bytes 80, nine zeros, 02 BC give 700
// too. A field of spaces or zero bytes counts as 0, a value beyond kMaxSize as no number.
std::optional<std::uint64_t> numberField(const unsigned char* field, std::size_t n) {
  if (n == 0) return 0;
  std::uint64_t value = 0;
  if ((field[0] & 0x80) != 0) {
    if ((field[0] & 0x40) != 0) return std::nullopt;  // negative
    value = field[0] & 0x3F;
    for (std::size_t i = 1; i < n; ++i) {
      if (value > kMaxSize >> 8) return std::nullopt;
      value = value << 8 | field[i];
    }
    return value;
  }
  std::size_t i = 0;
  while (i < n && field[i] == ' ') ++i;
  for (; i < n && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value > kMaxSize >> 3) return std::nullopt;
    value = value << 3 | static_cast<unsigned>(field[i] - '0');
  }
  if (i < n && field[i] != ' ' && field[i] != '\0') return std::nullopt;
  return value;
}

bool checksumMatches(const unsigned char* header) {
  // The field must hold a number, not only the spaces or zeros of a blank block.
  const unsigned char* stored = header + kChecksumAt;
  if (std::none_of(stored, stored + kChecksumSize, [](unsigned char c) { return c >= '0' && c <= '7'; })) {
    return false;
  }
  const std::optional<std::uint64_t> expected = numberField(stored, kChecksumSize);
  if (!expected) return false;
  // The sum is taken as if the checksum field held eight spaces, so it starts at 8 * 32 = 256 and
  // the loop leaves the field out.
  std::uint64_t unsignedSum = ' ' * kChecksumSize;
  std::int64_t signedSum = ' ' * kChecksumSize;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    if (i >= kChecksumAt && i < kChecksumAt + kChecksumSize) continue;
    unsignedSum += header[i];
    // Some tar writers summed signed chars, so either sum is accepted: a byte E9 adds 233 to one
    // and -23 to the other.
    signedSum += static_cast<signed char>(header[i]);
  }
  return *expected == unsignedSum || static_cast<std::int64_t>(*expected) == signedSum;
}

// Each record is a length, a space, key=value and a newline, the length counting all of it: "14
// path=a.mid" and its newline are 2 + 1 + 10 + 1 bytes. Fields that no record names keep what they
// had, so headers read into the same fields add up.
bool readPaxRecords(const std::string& records, PaxFields& fields) {
  std::size_t at = 0;
  while (at < records.size()) {
    const std::size_t space = records.find(' ', at);
    if (space == std::string::npos) return false;
    const std::optional<std::uint64_t> length = decimal(records.substr(at, space - at));
    // The length must reach past the space and stay inside the text. These tests come first
    // because the look at the last byte and the subtraction below rely on them.
    if (!length || *length <= space - at + 1 || *length > records.size() - at || records[at + *length - 1] != '\n') {
      return false;
    }
    const std::string record = records.substr(space + 1, at + *length - 1 - (space + 1));
    const std::size_t equals = record.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = record.substr(0, equals);
    const std::string value = record.substr(equals + 1);
    if (key == "size") {
      fields.size = decimal(value);
      if (!fields.size) return false;
    } else if (key == "path") {
      fields.path = value;
    }
    at += *length;
  }
  return true;
}

}  // namespace tar

namespace {

using tar::kBlockSize;

// A member's data, lent on from the archive's own spans.
class TarMember : public ByteSource {
 public:
  TarMember(ByteSource& archive, Scan& scan, std::uint64_t size, const std::string& name)
      : archive_(archive), scan_(scan), left_(size), name_(name) {}

  ByteSpan readAhead() override {
    // After the throw below, a container's reader inside the member may ask again; it then gets an
    // end of stream, not a second report.
    if (left_ == 0 || cutShort_) return {nullptr, 0};
    const ByteSpan span = archive_.readAhead();
    if (span.empty()) {
      cutShort_ = true;
      scan_.fail("tar archive cut short in member " + shownName(name_));
    }
    return {span.data, static_cast<std::size_t>(std::min<std::uint64_t>(span.size, left_))};
  }
  void consume(std::size_t n) override {
    archive_.consume(n);
    left_ -= n;
  }

  // Passes over what the member's reader left. False when the archive was
  // cut short inside the member, which has been told.
  bool finish() {
    if (!cutShort_ && skipBytes(archive_, left_) != left_) {
      scan_.fail("tar archive cut short in member " + shownName(name_));
    }
    return !cutShort_;
  }

 private:
  ByteSource& archive_;
  Scan& scan_;
  std::uint64_t left_;
  // Refers to readEntry's local name, which outlives the member.
  const std::string& name_;
  bool cutShort_ = false;
};

class TarReader {
 public:
  TarReader(ByteSource& archive, Scan& scan) : archive_(archive), scan_(scan) {}

  void read() {
    unsigned char header[kBlockSize];
    while (true) {
      const std::size_t got = readInto(archive_, header, kBlockSize);
      if (got == 0) return;  // no end blocks: the archive ends with its last member
      if (got < kBlockSize) scan_.fail("tar archive cut short in a header");
      // A block of zeros ends the archive; what follows is padding.
      if (std::all_of(header, header + kBlockSize, [](unsigned char c) { return c == 0; })) return;
      if (!tar::checksumMatches(header)) scan_.fail("tar archive damaged: a header's checksum does not match");
      std::optional<std::uint64_t> size = tar::numberField(header + tar::kSizeAt, tar::kSizeSize);
      if (!size) scan_.fail("tar archive damaged: a header's size is not a number");
      // What pax headers say of a size is for the member they describe.
      const unsigned char type = header[tar::kTypeAt];
      if (type != 'x' && type != 'g' && type != 'L' && type != 'K') {
        // Nearest first: the x header before this member, then the last g header that gave a size,
        // then the header's own field.
        if (next_.size) {
          size = next_.size;
        } else if (global_.size) {
          size = global_.size;
        }
      }
      if (!readEntry(header, *size)) return;
      if (skipBytes(archive_, padding(*size)) != padding(*size)) scan_.fail("tar archive cut short");
    }
  }

 private:
  // The outer remainder turns a full block into none: 700 bytes need 324 more, 1024 need 0.
  static std::uint64_t padding(std::uint64_t size) { return (kBlockSize - size % kBlockSize) % kBlockSize; }

  // Reads what follows a header. False when the archive was cut short in a
  // member, which has been told.
  bool readEntry(const unsigned char* header, std::uint64_t size) {
    switch (header[tar::kTypeAt]) {
      case 'x': readPax(size, next_); return true;
      case 'g': readPax(size, global_); return true;
      case 'L': {
        // Caps what is allocated at 64 KiB whatever size the header gives; a longer name is cut
        // and the rest skipped.
        std::string name(static_cast<std::size_t>(std::min<std::uint64_t>(size, tar::kMaxLongName)), '\0');
        takeAll(reinterpret_cast<unsigned char*>(&name[0]), name.size());
        skipAll(size - name.size());
        longName_ = tar::field(reinterpret_cast<const unsigned char*>(name.data()), name.size());
        return true;
      }
      case 'K': skipAll(size); return true;
      default: break;
    }
    const std::string name = memberName(header);
    // These describe one member, so they are dropped once its name is built and before any return
    // below, or a skipped entry would pass them to the next.
    next_ = tar::PaxFields();
    longName_.reset();
    const char type = static_cast<char>(header[tar::kTypeAt]);
    // A zero type byte also stands for directories in old archives, told by the slash that ends
    // the name.
    const bool regular = type == '0' || type == '7' || (type == '\0' && (name.empty() || name.back() != '/'));
    // Links, devices and FIFOs hold no data whatever their size says.
    if (type == '1' || type == '2' || type == '3' || type == '4' || type == '6') return true;
    if (!regular || size == 0) {
      skipAll(size);
      return true;
    }
    TarMember member(archive_, scan_, size, name);
    // Returns even when the member fails on its own; finish() then skips what its reader left, so
    // that the next header is found.
    scan_.readNested(member);
    return member.finish();
  }

  std::string memberName(const unsigned char* header) const {
    if (next_.path) return *next_.path;
    if (longName_) return *longName_;
    std::string name = tar::field(header + tar::kNameAt, tar::kNameSize);
    if (tar::isPosixUstar(header) && header[tar::kPrefixAt] != 0) {
      name = tar::field(header + tar::kPrefixAt, tar::kPrefixSize) + "/" + name;
    }
    return name;
  }

  void readPax(std::uint64_t size, tar::PaxFields& fields) {
    // Checked before the string is made, as the header may claim any size up to kMaxSize.
    if (size > tar::kMaxPaxHeader) scan_.fail("tar archive holds a pax header longer than 1 MiB");
    std::string records(static_cast<std::size_t>(size), '\0');
    takeAll(reinterpret_cast<unsigned char*>(&records[0]), records.size());
    if (!tar::readPaxRecords(records, fields)) scan_.fail("tar archive damaged: a pax header is malformed");
  }

  void takeAll(unsigned char* to, std::size_t n) {
    if (readInto(archive_, to, n) != n) scan_.fail("tar archive cut short");
  }
  void skipAll(std::uint64_t n) {
    if (skipBytes(archive_, n) != n) scan_.fail("tar archive cut short");
  }

  ByteSource& archive_;
  Scan& scan_;
  tar::PaxFields next_;    // from x headers, for the next member
  tar::PaxFields global_;  // from g headers, for every member after them
  std::optional<std::string> longName_;
};

}  // namespace

// One full block decides. Archives without the ustar mark are told by the checksum alone, which a
// block of zeros does not pass.
Verdict isTarArchive(const unsigned char* start, std::size_t n, bool whole) {
  if (n < kBlockSize) return whole ? Verdict::no : Verdict::undecided;
  // A damaged first header with the mark is still a tar, which then fails.
  return tar::isUstar(start) || tar::checksumMatches(start) ? Verdict::yes : Verdict::no;
}

void readTarArchive(ByteSource& stream, Scan& scan) { TarReader(stream, scan).read(); }
