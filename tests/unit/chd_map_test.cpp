// A CHD image's map decoded from bit streams written here by hand: the code
// lengths with their escapes, codes assigned from the longest length down,
// the pseudo-types that repeat a type or derive a copy's or a parent's hunk,
// the offsets that accumulate, and the CRC-16 of the expanded map; then
// streams damaged or cut short, and the map of an uncompressed image.
#include "convert/chd_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using chd::MapEntry;

class BitWriter {
 public:
  // bits: a string of '0' and '1', spaces ignored.
  BitWriter& bits(const std::string& text) {
    for (char c : text) {
      if (c != ' ') put(c == '1');
    }
    return *this;
  }
  BitWriter& value(std::uint32_t v, unsigned count) {
    for (unsigned i = count; i-- > 0;) put((v >> i & 1) != 0);
    return *this;
  }
  std::vector<unsigned char> bytes;

 private:
  void put(bool bit) {
    if (count_ % 8 == 0) bytes.push_back(0);
    if (bit) bytes.back() |= static_cast<unsigned char>(0x80 >> (count_ % 8));
    ++count_;
  }
  std::size_t count_ = 0;
};

constexpr std::uint32_t kHunkBytes = 8 * 2448;

chd::Header cdHeader(std::uint64_t hunks) {
  chd::Header header{};
  header.compressors[0] = chd::codecTag("cdzl");
  header.logicalBytes = hunks * kHunkBytes;
  header.hunkBytes = kHunkBytes;
  header.unitBytes = 2448;
  return header;
}

// The CRC-16 of the expanded map of entries (type, length 3, offset 6, CRC 2 each).
std::uint16_t expandedCrc(const std::vector<MapEntry>& entries) {
  std::vector<unsigned char> expanded;
  for (const MapEntry& e : entries) {
    expanded.push_back(e.type);
    for (int shift = 16; shift >= 0; shift -= 8) expanded.push_back(static_cast<unsigned char>(e.length >> shift));
    for (int shift = 40; shift >= 0; shift -= 8) expanded.push_back(static_cast<unsigned char>(e.offset >> shift));
    expanded.push_back(static_cast<unsigned char>(e.crc >> 8));
    expanded.push_back(static_cast<unsigned char>(e.crc));
  }
  return chd::crc16(expanded.data(), expanded.size());
}

struct MapCase {
  const char* what;
  std::uint64_t hunks;
  chd::MapHeader header;  // crc is filled in from expected
  std::vector<unsigned char> stream;
  std::vector<MapEntry> expected;
};

void expectEntries(const std::vector<MapEntry>& got, const std::vector<MapEntry>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("hunk " + std::to_string(i));
    EXPECT_EQ(got[i].type, expected[i].type);
    EXPECT_EQ(got[i].length, expected[i].length);
    EXPECT_EQ(got[i].offset, expected[i].offset);
    EXPECT_EQ(got[i].crc, expected[i].crc);
    EXPECT_EQ(got[i].checked, expected[i].checked);
  }
}

constexpr std::uint64_t kFirst = 1000;

// Symbols 0 and 4 of 2 bits, 5, 7 and 10 of 3, 8 and 9 of 4: from the
// longest length down, 8 = 0000, 9 = 0001, 5 = 001, 7 = 010, 10 = 011,
// 0 = 10, 4 = 11.
MapCase copiesAndRepeats() {
  BitWriter w;
  w.bits("0010 0001 0000 0000 0010 0011 0000 0011 0100 0100 0011 0001 0000 0010");
  // Hunks 0-4: 0, 4, 5, 9, 10; 5-7: 7 with 0 (10 three times in all); 8: 0;
  // 9-31: 8 with 0 and 4 (0 twenty-three times in all).
  w.bits("10 11 001 0001 011 010 10 10 0000 10 11");
  w.value(100, 8).value(0x1234, 16);  // hunk 0
  w.value(0x5678, 16);                // hunk 1, stored
  w.value(0, 3);                      // hunk 2 copies hunk 0
  w.value(50, 8).value(0xBEEF, 16);   // hunk 8
  for (std::uint32_t hunk = 9; hunk < 32; ++hunk) w.value(hunk, 8).value(hunk * 3, 16);
  std::vector<MapEntry> expected = {
      {0, true, 100, kFirst, 0x1234},
      {4, true, kHunkBytes, kFirst + 100, 0x5678},
      {chd::kCopy, false, 0, 0, 0},
      {chd::kCopy, false, 0, 0, 0},
      {chd::kCopy, false, 0, 1, 0},
      {chd::kCopy, false, 0, 2, 0},
      {chd::kCopy, false, 0, 3, 0},
      {chd::kCopy, false, 0, 4, 0},
      {0, true, 50, kFirst + 100 + kHunkBytes, 0xBEEF},
  };
  std::uint64_t offset = kFirst + 150 + kHunkBytes;
  for (std::uint32_t hunk = 9; hunk < 32; ++hunk) {
    expected.push_back({0, true, hunk, offset, static_cast<std::uint16_t>(hunk * 3)});
    offset += hunk;
  }
  return {"copies and repeats", 32, {0, kFirst, 0, 8, 3, 0}, w.bytes, expected};
}

// Symbols 6, 11, 12 and 13 of 2 bits (a run of three sent with the escape).
MapCase parents() {
  BitWriter w;
  w.bits("0001 0000 0011 0010 0001 0000 0001 0001 0010 0000 0000 0000");
  w.bits("00 01 10 11");
  w.value(77, 16);
  const std::uint64_t units = kHunkBytes / 2448;
  std::vector<MapEntry> expected = {{chd::kParent, false, 0, 77, 0},
                                    {chd::kParent, false, 0, units, 0},
                                    {chd::kParent, false, 0, units, 0},
                                    {chd::kParent, false, 0, 2 * units, 0}};
  return {"parents", 4, {0, kFirst, 0, 8, 8, 16}, w.bytes, expected};
}

// Lengths 1, 2, 2 for symbols 0, 4, 5 give 0 = 1, 4 = 00, 5 = 01; the
// length of 1 sent as an escape.
MapCase lengthOfOne() {
  BitWriter w;
  w.bits("0001 0001 0001 0000 0000 0010 0010 0001 0000 0111");
  w.bits("1 00 01 1");
  w.value(10, 8).value(1, 16).value(2, 16).value(1, 2).value(20, 8).value(3, 16);
  std::vector<MapEntry> expected = {{0, true, 10, kFirst, 1},
                                    {4, true, kHunkBytes, kFirst + 10, 2},
                                    {chd::kCopy, false, 0, 1, 0},
                                    {0, true, 20, kFirst + 10 + kHunkBytes, 3}};
  return {"a length of one", 4, {0, kFirst, 0, 8, 2, 0}, w.bytes, expected};
}

std::vector<MapCase> mapCases() { return {copiesAndRepeats(), parents(), lengthOfOne()}; }

TEST(ChdMapTest, Crc16IsTheOnesWithPolynomial1021AndNoFinalXor) {
  const std::string check = "123456789";
  EXPECT_EQ(chd::crc16(reinterpret_cast<const unsigned char*>(check.data()), check.size()), 0x29B1);
  // Taken in pieces, the same.
  const auto* bytes = reinterpret_cast<const unsigned char*>(check.data());
  EXPECT_EQ(chd::crc16(bytes + 4, 5, chd::crc16(bytes, 4)), 0x29B1);
  // Any length, any split, as the definition bit by bit gives it.
  std::mt19937 random(5);
  std::vector<unsigned char> data(300);
  for (unsigned char& byte : data) byte = static_cast<unsigned char>(random());
  for (std::size_t n = 0; n <= data.size(); ++n) {
    std::uint16_t bitwise = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
      bitwise = static_cast<std::uint16_t>(bitwise ^ data[i] << 8);
      for (int bit = 0; bit < 8; ++bit) {
        bitwise = static_cast<std::uint16_t>(bitwise & 0x8000 ? bitwise << 1 ^ 0x1021 : bitwise << 1);
      }
    }
    ASSERT_EQ(chd::crc16(data.data(), n), bitwise) << n;
    const std::size_t split = n == 0 ? 0 : random() % n;
    ASSERT_EQ(chd::crc16(data.data() + split, n - split, chd::crc16(data.data(), split)), bitwise) << n;
  }
}

TEST(ChdMapTest, DecodesEachMapIntoItsEntries) {
  for (MapCase c : mapCases()) {
    SCOPED_TRACE(c.what);
    c.header.length = static_cast<std::uint32_t>(c.stream.size());
    c.header.crc = expandedCrc(c.expected);
    std::vector<MapEntry> entries;
    EXPECT_EQ(chd::decodeMap(cdHeader(c.hunks), c.header, c.stream.data(), c.stream.size(), entries), "");
    expectEntries(entries, c.expected);
  }
}

TEST(ChdMapTest, AMapWithAWrongCrcOrCutShortIsDamaged) {
  const std::string damaged = "the CHD image's map is damaged";
  for (MapCase c : mapCases()) {
    SCOPED_TRACE(c.what);
    c.header.crc = expandedCrc(c.expected);
    std::vector<MapEntry> entries;
    chd::MapHeader wrong = c.header;
    wrong.crc ^= 0x0100;
    EXPECT_EQ(chd::decodeMap(cdHeader(c.hunks), wrong, c.stream.data(), c.stream.size(), entries), damaged);
    // Every cut, even one whose missing bits would be zeros.
    for (std::size_t n = 0; n < c.stream.size(); ++n) {
      EXPECT_EQ(chd::decodeMap(cdHeader(c.hunks), c.header, c.stream.data(), n, entries), damaged) << n;
    }
    // One hunk more than the stream holds.
    EXPECT_EQ(chd::decodeMap(cdHeader(c.hunks + 1), c.header, c.stream.data(), c.stream.size(), entries), damaged);
  }
}

TEST(ChdMapTest, LengthsThatRunPastTheSixteenSymbolsAreDamage) {
  BitWriter w;
  w.bits("0001 0010 1111");  // 18 symbols of 2 bits
  w.bits("00000000 00000000");
  std::vector<MapEntry> entries;
  EXPECT_EQ(chd::decodeMap(cdHeader(1), {0, kFirst, 0, 8, 8, 8}, w.bytes.data(), w.bytes.size(), entries),
            "the CHD image's map is damaged");
}

TEST(ChdMapTest, AnUncompressedMapGivesEachHunkItsPlaceOrZeros) {
  const std::vector<unsigned char> map = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2};
  chd::Header header = cdHeader(3);
  header.compressors[0] = 0;
  std::vector<MapEntry> entries;
  chd::readUncompressedMap(header, map.data(), entries);
  expectEntries(entries, {{chd::kStored, false, kHunkBytes, kHunkBytes, 0},
                          {chd::kZeros, false, 0, 0, 0},
                          {chd::kStored, false, kHunkBytes, 258ull * kHunkBytes, 0}});
}

}  // namespace
