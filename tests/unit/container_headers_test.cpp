// The header fields the container readers parse by hand: ECM record headers
// and tar's numeric fields, checksums and pax records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert/ecm_image.h"
#include "convert/tar_archive.h"
#include "test_support.h"

namespace {

using Status = EcmRecordHeader::Status;

TEST(EcmRecordHeaderTest, ReadsTypeCountAndLength) {
  struct Case {
    const char* what;
    Bytes bytes;
    Status status;
    int type;
    std::uint64_t count;
    std::size_t length;
  };
  // A first byte holds the type in bits 0-1, the low five bits of the count less one in bits 2-6,
  // and in bit 7 whether another byte follows; each later byte adds seven bits above those. So 81
  // 01 is type 1 with 0 + (1 << 5) = 32, a count of 33. A fifth byte has room for six bits only,
  // hence 3F passes and 40 is damage, and all 32 bits set is the end code.
  const Case cases[] = {
      {"one byte, count 1", {0x00}, Status::record, 0, 1, 1},
      {"type 3, count 32", {0x7F}, Status::record, 3, 32, 1},
      {"two bytes", {0x81, 0x01}, Status::record, 1, 33, 2},
      {"seven more bits", {0xFE, 0x7F}, Status::record, 2, 4096, 2},
      {"five bytes, the largest count", {0xF8, 0xFF, 0xFF, 0xFF, 0x3F}, Status::record, 0, 0xFFFFFFFFull, 5},
      {"the end code", {0xFC, 0xFF, 0xFF, 0xFF, 0x3F}, Status::end, 0, 0, 5},
      {"more bits than 32", {0xFC, 0xFF, 0xFF, 0xFF, 0x40}, Status::damaged, 0, 0, 5},
      {"a sixth byte", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, Status::damaged, 0, 0, 5},
      {"more to come", {0x81, 0x80}, Status::incomplete, 1, 0, 2},
      {"nothing yet", {}, Status::incomplete, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const EcmRecordHeader header = parseEcmRecordHeader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(header.status, c.status) << c.what;
    // Type, count and length are compared for whole records alone; in the other rows only the
    // status is checked.
    if (c.status != Status::record) continue;
    EXPECT_EQ(header.type, c.type) << c.what;
    EXPECT_EQ(header.count, c.count) << c.what;
    EXPECT_EQ(header.length, c.length) << c.what;
  }
}

TEST(EcmRecordHeaderTest, BytesAfterTheHeaderAreNotRead) {
  // 05 is type 1 with a stored count of 1 and bit 7 clear, so the header ends there although the
  // FF bytes after it have their own bit 7 set.
  const Bytes bytes = {0x05, 0xFF, 0xFF};
  const EcmRecordHeader header = parseEcmRecordHeader(bytes.data(), bytes.size());
  EXPECT_EQ(header.status, Status::record);
  EXPECT_EQ(header.length, 1u);
  EXPECT_EQ(header.count, 2u);
}

TEST(TarHeaderTest, NumberFields) {
  struct Case {
    const char* what;
    std::string field;
    std::optional<std::uint64_t> value;
  };
  // Fields with NULs inside are given their length of 12, or the string would stop at the first
  // NUL. Octal 1750 and base-256 03 E8 are both 1000. In the last row the 01 weighs 2^80, past 64
  // bits.
  const Case cases[] = {
      {"octal, NUL-ended", std::string("00000001750\0", 12), 1000},
      {"octal, space-ended", "00000001750 ", 1000},
      {"leading spaces", "      1750  ", 1000},
      {"all digits", "777777777777", 0777777777777ull},
      {"blank", std::string(12, ' '), 0},
      {"empty", std::string(12, '\0'), 0},
      {"not octal", "00000001790 ", std::nullopt},
      {"letters", "0000000abc0 ", std::nullopt},
      {"base-256", std::string("\x80\0\0\0\0\0\0\0\0\0\x03\xE8", 12), 1000},
      {"base-256 beyond 8 GiB", std::string("\x80\0\0\0\0\0\0\x02\0\0\0\0", 12), 0x200000000ull},
      {"base-256 negative", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12), std::nullopt},
      {"base-256 too large", std::string("\x80\x01\0\0\0\0\0\0\0\0\0\0", 12), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto* field = reinterpret_cast<const unsigned char*>(c.field.data());
    EXPECT_EQ(tar::numberField(field, c.field.size()), c.value) << c.what;
  }
}

// A header with a name and size, its checksum written as the given sum.
Bytes tarHeader(bool signedSum = false) {
  Bytes header(tar::kBlockSize, 0);
  // The bytes C3 and A9 are above 7F, so the signed sum is 512 less than the unsigned one; with a
  // plain ASCII name the two sums would be equal.
  std::memcpy(header.data(), "caf\xC3\xA9.seq", 9);
  std::memcpy(header.data() + 124, "00000000012", 11);
  header[156] = '0';
  // The checksum counts its own field as eight spaces, so they must be in place before the sum is
  // taken.
  std::memset(header.data() + 148, ' ', 8);
  long long sum = 0;
  for (unsigned char c : header) sum += signedSum ? static_cast<signed char>(c) : c;
  // Six digits and a NUL replace seven of the spaces: the unsigned sum 1872 becomes 003520, the
  // signed 1360 becomes 002520.
  std::snprintf(reinterpret_cast<char*>(header.data() + 148), 8, "%06llo", sum);
  return header;
}

TEST(TarHeaderTest, ChecksumsOfUnsignedAndSignedBytes) {
  EXPECT_TRUE(tar::checksumMatches(tarHeader().data()));
  EXPECT_TRUE(tar::checksumMatches(tarHeader(true).data()));
  Bytes damaged = tarHeader();
  damaged[3] ^= 1;
  EXPECT_FALSE(tar::checksumMatches(damaged.data()));
  // Blank blocks match no checksum.
  EXPECT_FALSE(tar::checksumMatches(Bytes(tar::kBlockSize, 0).data()));
  EXPECT_FALSE(tar::checksumMatches(Bytes(tar::kBlockSize, ' ').data()));
}

TEST(TarHeaderTest, PaxRecords) {
  tar::PaxFields fields;
  // Each length counts its own digits, the blank and the newline: "14 size=12345\n" is 14 bytes.
  // The value starts after the first '=', so the path keeps its own.
  EXPECT_TRUE(tar::readPaxRecords("30 mtime=1700000000.123456789\n14 size=12345\n20 path=a b=c/d.seq\n", fields));
  EXPECT_EQ(fields.size, 12345u);
  EXPECT_EQ(fields.path, std::string("a b=c/d.seq"));
  // A value may hold a newline; the length says where the record ends.
  tar::PaxFields multiline;
  EXPECT_TRUE(tar::readPaxRecords("12 path=a\nb\n", multiline));
  EXPECT_EQ(multiline.path, std::string("a\nb"));
  // The first four have a bad length or end; the last three have the right length and fail on what
  // they hold.
  for (const char* malformed : {"14 size=12345", "15 size=12345\n", "8 size=1\n", "x size=1\n", "11 size=-1\n",
                                "10 nokey\n\n", "11 size=1x\n"}) {
    tar::PaxFields ignored;
    EXPECT_FALSE(tar::readPaxRecords(malformed, ignored)) << malformed;
  }
}

}  // namespace
