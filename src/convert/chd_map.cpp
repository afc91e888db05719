/*
 * Turns a map's bytes into one MapEntry per hunk and computes the CRC-16 that guards a compressed
 * map. Such a map is read in one pass over a single bit stream: first the lengths that define
 * TypeCode, then the types of all hunks, then the fields each type calls for. Nothing marks where
 * one part ends, so each must take exactly its own bits before the next starts. The entries are
 * expanded and run through crc16 as they are made, and only the comparison at the end tells
 * whether they hold. An uncompressed map is a plain list without that check.
 */
#include "convert/chd_map.h"

namespace chd {

namespace {

// The bits of a stream, most significant first; reading past its end gives
// zeros and marks it overrun.
class BitReader {
 public:
  BitReader(const unsigned char* bytes, std::size_t n) : bytes_(bytes), bits_(static_cast<std::uint64_t>(n) * 8) {}

  // count: at most 32.
  std::uint32_t read(unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }
  std::uint32_t bit() {
    // The position stays at the end, so later reads give zeros too and callers may ask overrun()
    // after a batch of reads.
    if (at_ >= bits_) {
      overrun_ = true;
      return 0;
    }
    // Bit 10 is in byte 1, shifted down by 5: the third bit from the top.
    const std::uint32_t b = bytes_[at_ >> 3] >> (7 - (at_ & 7)) & 1u;
    ++at_;
    return b;
  }
  bool overrun() const { return overrun_; }

 private:
  const unsigned char* bytes_;
  std::uint64_t bits_;
  std::uint64_t at_ = 0;
  bool overrun_ = false;
};

// The map's code for the 16 hunk types: lengths sent with a run-length
// escape, codes assigned canonically from the longest length down.
class TypeCode {
 public:
  static constexpr unsigned kSymbols = 16;
  static constexpr unsigned kMaxLength = 15;

  // False when the lengths do not fit 16 symbols.
  bool read(BitReader& bits) {
    // A 4-bit 1 is the escape: 1, 1 is a single length of 1, while 1, 0, 5 gives eight symbols the
    // length 0.
    for (unsigned symbol = 0; symbol < kSymbols;) {
      unsigned length = bits.read(4);
      if (length != 1) {
        lengths_[symbol++] = length;
        continue;
      }
      length = bits.read(4);
      if (length == 1) {
        lengths_[symbol++] = 1;
        continue;
      }
      const unsigned repeat = bits.read(4) + 3;
      if (symbol + repeat > kSymbols) return false;
      for (unsigned i = 0; i < repeat; ++i) lengths_[symbol++] = length;
    }
    unsigned count[kMaxLength + 1] = {};
    for (unsigned length : lengths_) ++count[length];
    std::uint32_t first[kMaxLength + 1] = {};
    std::uint32_t start = 0;
    // Lengths 1, 2, 2 give first[2] = 0 and first[1] = (0 + 2) >> 1 = 1, so the codes are 1, 00
    // and 01. Symbols of length 0 are counted in count[0], which is not used.
    for (unsigned length = kMaxLength; length >= 1; --length) {
      first[length] = start;
      start = (start + count[length]) >> 1;
    }
    for (unsigned symbol = 0; symbol < kSymbols; ++symbol) {
      if (lengths_[symbol] != 0) codes_[symbol] = first[lengths_[symbol]]++;
    }
    return true;
  }

  // The next symbol, or kSymbols where no code matches.
  unsigned decode(BitReader& bits) const {
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= kMaxLength; ++length) {
      code = code << 1 | bits.bit();
      for (unsigned symbol = 0; symbol < kSymbols; ++symbol) {
        // The length must match as well as the value, since 0 and 00 are both zero as numbers.
        if (lengths_[symbol] == length && codes_[symbol] == code) return symbol;
      }
      if (bits.overrun()) break;
    }
    return kSymbols;
  }

 private:
  unsigned lengths_[kSymbols] = {};
  std::uint32_t codes_[kSymbols] = {};
};

// Symbols that occur only in the bit stream. 7 is also kZeros in a MapEntry, but the two do not
// meet: run symbols are replaced by the type they repeat before entries are made.
enum PseudoType : unsigned {
  kRepeatShort = 7,
  kRepeatLong = 8,
  kCopySame = 9,
  kCopyNext = 10,
  kParentHere = 11,
  kParentSame = 12,
  kParentNext = 13,
};

void putBigEndian(unsigned char* at, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) at[i] = static_cast<unsigned char>(value);
}

}  // namespace

// Eight bytes a step (each hunk's bytes are checked: this is a hot loop):
// tables[k][b] is the CRC of byte b followed by k zero bytes, and the CRC's
// two bytes join the step's first two.
std::uint16_t crc16(const unsigned char* bytes, std::size_t n, std::uint16_t running) {
  // Built once, on the first call; other threads that call meanwhile wait for it.
  static const auto tables = [] {
    struct Tables {
      std::uint16_t values[8][256];
    } t{};
    for (unsigned i = 0; i < 256; ++i) {
      std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
      for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
      }
      t.values[0][i] = crc;
    }
    // Appends one zero byte to the CRCs of the table before, so k must go up: values[1][1] is
    // 0x2100 ^ values[0][0x10].
    for (int k = 1; k < 8; ++k) {
      for (unsigned i = 0; i < 256; ++i) {
        const std::uint16_t before = t.values[k - 1][i];
        t.values[k][i] = static_cast<std::uint16_t>(before << 8 ^ t.values[0][before >> 8]);
      }
    }
    return t;
  }();
  const auto& v = tables.values;
  std::uint16_t crc = running;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const unsigned char* p = bytes + i;
    crc = static_cast<std::uint16_t>(v[7][p[0] ^ crc >> 8] ^ v[6][p[1] ^ (crc & 0xFF)] ^ v[5][p[2]] ^ v[4][p[3]] ^
                                     v[3][p[4]] ^ v[2][p[5]] ^ v[1][p[6]] ^ v[0][p[7]]);
  }
  // The up to 7 bytes left over; a 12-byte map entry takes one step of eight and four of these.
  for (; i < n; ++i) crc = static_cast<std::uint16_t>(crc << 8 ^ v[0][(crc >> 8 ^ bytes[i]) & 0xFF]);
  return crc;
}

MapHeader readMapHeader(const unsigned char* bytes) {
  return {be32(bytes), be48(bytes + 4), be16(bytes + 10), bytes[12], bytes[13], bytes[14]};
}

std::string decodeMap(const Header& header, const MapHeader& mapHeader, const unsigned char* bytes, std::size_t n,
                      std::vector<MapEntry>& entries) {
  static const std::string kDamaged = "the CHD image's map is damaged";
  // BitReader::read collects its bits in 32, so a wider field would lose its top ones. A width of
  // 0 is valid and reads as 0.
  if (mapHeader.lengthBits > 32 || mapHeader.selfBits > 32 || mapHeader.parentBits > 32) return kDamaged;
  const std::uint64_t hunks = header.hunks();
  BitReader bits(bytes, n);
  TypeCode code;
  if (!code.read(bits)) return kDamaged;

  std::vector<unsigned char> types;
  // Room for all hunks is taken at once; readMap has already held their number against the length
  // of the stream.
  types.reserve(hunks);
  unsigned last = 0;
  std::uint32_t repeat = 0;
  for (std::uint64_t hunk = 0; hunk < hunks; ++hunk) {
    if (repeat > 0) {
      types.push_back(static_cast<unsigned char>(last));
      --repeat;
      continue;
    }
    const unsigned symbol = code.decode(bits);
    if (symbol == kRepeatShort) {
      // The count comes in the same code, its symbol taken as a number. This hunk is the run's
      // first, so a count of 0 makes three hunks in all.
      repeat = 2 + code.decode(bits);
    } else if (symbol == kRepeatLong) {
      // Two symbols, high part first: 1 then 4 gives 18 + 16 + 4 = 38 more hunks. The most is 1 +
      // 18 + 240 + 15 = 274, the figure readMap's check relies on.
      repeat = 2 + 16 + 16 * code.decode(bits);
      repeat += code.decode(bits);
    } else {
      last = symbol;
    }
    if (bits.overrun() || symbol >= TypeCode::kSymbols) return kDamaged;
    types.push_back(static_cast<unsigned char>(last));
  }

  // The expanded map the CRC covers: type, length (3), offset (6), CRC (2).
  constexpr std::size_t kExpanded = 12;
  entries.clear();
  entries.reserve(hunks);
  std::uint16_t crc = 0xFFFF;
  std::uint64_t offset = mapHeader.firstOffset;
  std::uint64_t lastCopy = 0;
  std::uint64_t lastParent = 0;
  const std::uint64_t unitsPerHunk = header.hunkBytes / header.unitBytes;
  for (std::uint64_t hunk = 0; hunk < hunks; ++hunk) {
    // Starts at the running file offset, which only types 0-3 and kStored move on. With a first
    // offset of 100, a hunk of 50 bytes, a copy and another hunk, the last one starts at 150.
    MapEntry entry{types[hunk], false, 0, offset, 0};
    switch (types[hunk]) {
      case 0:
      case 1:
      case 2:
      case 3:
        entry.length = bits.read(mapHeader.lengthBits);
        entry.crc = static_cast<std::uint16_t>(bits.read(16));
        entry.checked = true;
        offset += entry.length;
        break;
      case kStored:
        entry.length = header.hunkBytes;
        entry.crc = static_cast<std::uint16_t>(bits.read(16));
        entry.checked = true;
        offset += entry.length;
        break;
      // Here offset is a hunk's index, not a place in the file. That it comes before this hunk is
      // checked later, by source() in the reader.
      case kCopy: entry.offset = lastCopy = bits.read(mapHeader.selfBits); break;
      case kParent: entry.offset = lastParent = bits.read(mapHeader.parentBits); break;
      case kCopySame:
        entry.type = kCopy;
        entry.offset = lastCopy;
        break;
      case kCopyNext:
        entry.type = kCopy;
        entry.offset = ++lastCopy;
        break;
      case kParentHere:
        entry.type = kParent;
        // Parent offsets count units, not hunks: with 8 units per hunk, hunk 3 gives 24, and a
        // kParentNext after it 32.
        entry.offset = lastParent = hunk * unitsPerHunk;
        break;
      case kParentSame:
        entry.type = kParent;
        entry.offset = lastParent;
        break;
      case kParentNext:
        entry.type = kParent;
        entry.offset = lastParent += unitsPerHunk;
        break;
      default: return kDamaged;
    }
    unsigned char expanded[kExpanded];
    expanded[0] = entry.type;
    putBigEndian(expanded + 1, entry.length, 3);
    putBigEndian(expanded + 4, entry.offset, 6);
    putBigEndian(expanded + 10, entry.crc, 2);
    crc = crc16(expanded, kExpanded, crc);
    entries.push_back(entry);
  }
  // One check of overrun is enough for all the fields, as the loop is bounded by the hunk count.
  // On failure entries is already filled and must not be used.
  if (bits.overrun() || crc != mapHeader.crc) return kDamaged;
  return "";
}

void readUncompressedMap(const Header& header, const unsigned char* bytes, std::vector<MapEntry>& entries) {
  const std::uint64_t hunks = header.hunks();
  entries.clear();
  entries.reserve(hunks);
  for (std::uint64_t hunk = 0; hunk < hunks; ++hunk) {
    // Held in 64 bits so that the product below may pass 4 GiB: place 300000 with hunks of 19584
    // bytes is 5875200000.
    const std::uint64_t place = be32(bytes + 4 * hunk);
    if (place == 0) {
      entries.push_back({kZeros, false, 0, 0, 0});
    } else {
      entries.push_back({kStored, false, header.hunkBytes, place * header.hunkBytes, 0});
    }
  }
}

}  // namespace chd
