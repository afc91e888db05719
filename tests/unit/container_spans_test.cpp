// The container readers take their headers and records from whatever spans
// the input hands out: at buffer sizes that cut every header, record and
// sector, a tar, an ECM image and a PSF rip give what their contents give.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>

#include "codec/cd_ecc.h"
#include "convert/convert.h"
#include "fileio/file.h"
#include "memory_conversion.h"
#include "memory_storage.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Builds containers in memory around known bytes and checks that converting the container gives
// what converting the bare contents gives. songs() supplies a stream with two sequences, and the
// builders wrap it, each pairing a container with the bytes it must unpack to. The test converts
// the contents once at the default buffer size as the reference, then the container at each
// cutting size. operator+ takes its left side by value, so a chain of joins leaves the named
// operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Sequences with filler around them.
Bytes songs() {
  // A 12-byte header follows the signature: version 1, resolution 480 (0x01E0), tempo 500000
  // (0x07A120), 4 and 2. The tempo event FF 51 has no length byte, and 00 FF 2F 00 ends the track.
  const Bytes tune = {'p',  'Q',  'E',  'S',  0,    0,    0,    1,    0x01, 0xE0, 0x07, 0xA1, 0x20, 4,
                      2,    0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x51, 0x06, 0x1A,
                      0x80, 0x00, 0x90, 0x3E, 0x64, 0x60, 0x80, 0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  Bytes filler(700);
  // Values climb from 0x20 to 0x79 and wrap, so 'p' is always followed by 'q' and the filler holds
  // no signature that would add an output.
  for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<unsigned char>(0x20 + i % 90);
  return filler + tune + filler + filler + tune + filler;
}

Bytes tarHeader(const std::string& name, std::size_t size, char type = '0') {
  Bytes header(512, 0);
  std::memcpy(header.data(), name.data(), name.size());
  // Eleven octal digits and a NUL fill the 12-byte field: 2882 becomes 00000005502.
  std::snprintf(reinterpret_cast<char*>(header.data() + 124), 12, "%011zo", size);
  header[156] = static_cast<unsigned char>(type);
  std::memcpy(header.data() + 257, "ustar", 6);  // and its NUL
  std::memcpy(header.data() + 263, "00", 2);
  // The checksum counts its own field as eight spaces, so they must be in place before the sum is
  // taken.
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(reinterpret_cast<char*>(header.data() + 148), 8, "%06o", sum);
  return header;
}

Bytes tarMember(const std::string& name, const Bytes& data, char type = '0') {
  Bytes member = tarHeader(name, data.size(), type) + data;
  // Rounds up to whole 512-byte blocks: 512 + 2882 = 3394 bytes become 3584, while an empty member
  // stays at 512.
  member.resize((member.size() + 511) / 512 * 512, 0);
  return member;
}

void littleEndian(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// An ECM image of data: a literal record, then mode 1 sectors, then each
// mode 2 kind after its literal sync and header; and the raw image it stands for.
std::pair<Bytes, Bytes> ecmOf(const Bytes& data) {
  // The length 4 takes in the literal's NUL, which is part of the magic.
  Bytes ecm = text(std::string("ECM", 4)), image;
  const Bytes literal = text("a literal record");
  // The low two bits hold the record type and the bits above them the count less one: 16 literal
  // bytes give 15 << 2 = 0x3C. A single byte holds counts only up to 32, since its top bit would
  // announce another.
  ecm.push_back(static_cast<unsigned char>((literal.size() - 1) << 2));
  ecm = ecm + literal;
  image = image + literal;
  const std::size_t sectors = (data.size() + 2047) / 2048;
  ecm.push_back(static_cast<unsigned char>(((sectors - 1) << 2) | 1));
  for (std::size_t n = 0; n < sectors; ++n) {
    unsigned char sector[cd::kSectorSize] = {};
    const Bytes address = {0x00, 0x02, static_cast<unsigned char>(n)};
    std::memcpy(sector + 12, address.data(), 3);
    // The last sector is seldom full: of 2882 bytes it takes 834, and the zeroed array pads the
    // rest.
    std::memcpy(sector + 16, data.data() + n * 2048, std::min<std::size_t>(2048, data.size() - n * 2048));
    // The record carries just the address and the data, 2051 bytes; the image takes the sector
    // after completeMode1.
    ecm = ecm + address + Bytes(sector + 16, sector + 16 + 2048);
    cd::completeMode1(sector);
    image = image + Bytes(sector, sector + cd::kSectorSize);
  }
  for (int type = 2; type <= 3; ++type) {
    unsigned char sector[cd::kSectorSize] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x03, 0x00, 0x02};
    const Bytes subheader = {0x01, 0x00, static_cast<unsigned char>(type == 2 ? 0x08 : 0x20), 0x00};
    const std::size_t size = type == 2 ? 2048 : 2324;
    ecm.push_back(static_cast<unsigned char>((16 - 1) << 2));
    ecm = ecm + Bytes(sector, sector + 16);
    ecm.push_back(static_cast<unsigned char>(type));
    // The sector holds the subheader twice, the record once.
    std::memcpy(sector + 16, subheader.data(), 4);
    std::memcpy(sector + 20, subheader.data(), 4);
    for (std::size_t i = 0; i < size; ++i) sector[24 + i] = static_cast<unsigned char>(i * 7);
    ecm = ecm + subheader + Bytes(sector + 24, sector + 24 + size);
    type == 2 ? cd::completeMode2Form1(sector) : cd::completeMode2Form2(sector);
    image = image + Bytes(sector, sector + cd::kSectorSize);
  }
  // An end marker is a type 0 record whose count field is all ones: 5 + 7 + 7 + 7 + 6 bits make
  // 0xFFFFFFFF. The checksum after it covers the decoded image, not the records.
  ecm = ecm + Bytes{0xFC, 0xFF, 0xFF, 0xFF, 0x3F};
  littleEndian(ecm, cd::edc(image.data(), image.size()));
  return {ecm, image};
}

Bytes psfOf(const Bytes& program) {
  Bytes packed(compressBound(program.size()));
  // Goes in as the room available and comes back as the length used.
  uLongf size = packed.size();
  EXPECT_EQ(compress2(packed.data(), &size, program.data(), program.size(), 9), Z_OK);
  packed.resize(size);
  Bytes psf = text("PSF\x01");
  // Length of the reserved area, the "abc" below, which puts the compressed program at the odd
  // offset 19.
  littleEndian(psf, 3);
  littleEndian(psf, static_cast<std::uint32_t>(packed.size()));
  // Taken over the compressed bytes, not the program.
  littleEndian(psf, static_cast<std::uint32_t>(crc32(0, packed.data(), static_cast<uInt>(packed.size()))));
  return psf + text("abc") + packed + text("[TAG]title=x\n");
}

TEST(ContainerSpansTest, EveryBufferSizeGivesWhatTheContentsGive) {
  const Bytes data = songs();
  const auto [ecm, image] = ecmOf(data);
  Bytes program = text("PS-X EXE") + Bytes(2040, 0) + data;
  const std::string longName(150, 'n');
  struct Case {
    const char* what;
    Bytes container;
    Bytes contents;
    std::size_t outputs;
  };
  // Each copy of data yields two outputs, so two members yield four. The directory entry and the
  // long name record must add nothing to the contents.
  const Case cases[] = {
      {"tar", tarMember("a", data) + tarMember(".", {}, '5') + tarMember("b", data) + Bytes(1024, 0), data + data, 4},
      {"tar with a long name", tarMember("././@LongLink", text(longName), 'L') + tarMember("x", data), data, 2},
      {"ecm", ecm, image, 2},
      {"psf", psfOf(program), program, 2},
      {"ecm in a tar", tarMember("disc.ecm", ecm), image, 2},
  };
  for (const Case& c : cases) {
    const MemoryConversion expected = convertInMemory(c.contents, FileContext::kDefaultBufferSize);
    // Without this count, two conversions that both found nothing would compare equal.
    EXPECT_EQ(expected.files.size(), c.outputs) << c.what;
    EXPECT_EQ(expected.errors, "") << c.what;
    // 511 and 513 drift against the 512-byte tar blocks, and 2051 is the length of one mode 1
    // record.
    for (std::size_t bufferSize : {1, 2, 3, 5, 511, 513, 2051, 4096, 65536}) {
      EXPECT_EQ(convertInMemory(c.container, bufferSize), expected) << c.what << " at buffer size " << bufferSize;
    }
  }
}

}  // namespace
