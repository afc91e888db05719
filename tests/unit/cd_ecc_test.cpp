// The CD sector's EDC and ECC, checked by their definitions rather than by the
// code under test: the EDC against a CRC taken bit by bit and against values
// worked out by polynomial division elsewhere; P and Q by the syndromes of
// every column and diagonal, taken with plain GF(2^8) arithmetic.
#include "codec/cd_ecc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Sector = std::vector<unsigned char>;

std::uint32_t bitwiseEdc(const unsigned char* bytes, std::size_t n) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
  }
  return crc;
}

std::uint32_t storedEdc(const Sector& sector, std::size_t at) {
  return static_cast<std::uint32_t>(sector[at]) | static_cast<std::uint32_t>(sector[at + 1]) << 8 |
         static_cast<std::uint32_t>(sector[at + 2]) << 16 | static_cast<std::uint32_t>(sector[at + 3]) << 24;
}

// Product in GF(2^8) of x^8 + x^4 + x^3 + x^2 + 1, shift and add.
unsigned gfMultiply(unsigned a, unsigned b) {
  unsigned product = 0;
  for (; b != 0; b >>= 1) {
    if ((b & 1) != 0) product ^= a;
    a <<= 1;
    if ((a & 0x100) != 0) a ^= 0x11D;
  }
  return product;
}

unsigned gfPower(unsigned exponent) {
  unsigned value = 1;
  for (unsigned i = 0; i < exponent; ++i) value = gfMultiply(value, 2);
  return value;
}

// The two syndromes of a codeword: sum of v_i and sum of v_i alpha^(n-1-i).
bool syndromesZero(const std::vector<unsigned>& word) {
  unsigned s0 = 0;
  unsigned s1 = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    s0 ^= word[i];
    s1 ^= gfMultiply(word[i], gfPower(static_cast<unsigned>(word.size() - 1 - i)));
  }
  return s0 == 0 && s1 == 0;
}

// Every P column (24 words of the 1032 from byte 12, then its 2 parity words
// at 1032 + column and 1075 + column) and every Q diagonal (43 words at
// (44 m + 43 d) mod 1118, then 1118 + d and 1144 + d), in both byte planes.
// What fails, or empty.
std::string eccFaults(const Sector& sector) {
  auto byteOf = [&](std::size_t word, std::size_t plane) { return sector[12 + 2 * word + plane]; };
  std::string faults;
  for (std::size_t plane = 0; plane < 2; ++plane) {
    for (std::size_t column = 0; column < 43; ++column) {
      std::vector<unsigned> word;
      for (std::size_t row = 0; row < 24; ++row) word.push_back(byteOf(43 * row + column, plane));
      word.push_back(byteOf(1032 + column, plane));
      word.push_back(byteOf(1075 + column, plane));
      if (!syndromesZero(word)) faults += " P" + std::to_string(plane) + "/" + std::to_string(column);
    }
    for (std::size_t diagonal = 0; diagonal < 26; ++diagonal) {
      std::vector<unsigned> word;
      for (std::size_t m = 0; m < 43; ++m) word.push_back(byteOf((44 * m + 43 * diagonal) % 1118, plane));
      word.push_back(byteOf(1118 + diagonal, plane));
      word.push_back(byteOf(1144 + diagonal, plane));
      if (!syndromesZero(word)) faults += " Q" + std::to_string(plane) + "/" + std::to_string(diagonal);
    }
  }
  return faults;
}

std::string eccFaultsWithoutHeader(Sector sector) {
  std::memset(&sector[12], 0, 4);
  return eccFaults(sector);
}

Sector randomSector(unsigned seed) {
  std::mt19937 random(seed);
  Sector sector(cd::kSectorSize);
  for (unsigned char& b : sector) b = static_cast<unsigned char>(random());
  return sector;
}

const unsigned char kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

TEST(CdEccTest, EdcIsTheSectorsCrc) {
  // Worked out by long division by x^32 + 0x8001801B of the bit-reversed bytes.
  const std::string digits = "123456789";
  EXPECT_EQ(cd::edc(reinterpret_cast<const unsigned char*>(digits.data()), digits.size()), 0x6EC2EDC4u);
  Sector mode1(2064, 0);
  std::memcpy(&mode1[0], kSync, sizeof kSync);
  mode1[13] = 0x02;
  mode1[15] = 0x01;
  EXPECT_EQ(cd::edc(mode1.data(), mode1.size()), 0x2B6813C5u);

  const Sector bytes = randomSector(1);
  for (std::size_t n : {0, 1, 3, 4, 5, 7, 8, 9, 2047, 2048, 2352}) {
    EXPECT_EQ(cd::edc(bytes.data(), n), bitwiseEdc(bytes.data(), n)) << n << " bytes";
  }
  // Taken in pieces, running on.
  for (std::size_t cut : {0, 1, 2, 5, 1000, 2351}) {
    EXPECT_EQ(cd::edc(bytes.data() + cut, bytes.size() - cut, cd::edc(bytes.data(), cut)),
              bitwiseEdc(bytes.data(), bytes.size()))
        << "cut at " << cut;
  }
}

TEST(CdEccTest, CompletesAMode1Sector) {
  for (unsigned seed : {1, 2, 3}) {
    Sector sector = randomSector(seed);
    const Sector given = sector;
    cd::completeMode1(sector.data());
    EXPECT_EQ(std::memcmp(&sector[0], kSync, sizeof kSync), 0);
    EXPECT_EQ(sector[15], 1);
    EXPECT_EQ(Sector(sector.begin() + 12, sector.begin() + 15), Sector(given.begin() + 12, given.begin() + 15));
    EXPECT_EQ(Sector(sector.begin() + 16, sector.begin() + 2064), Sector(given.begin() + 16, given.begin() + 2064));
    EXPECT_EQ(storedEdc(sector, 2064), bitwiseEdc(sector.data(), 2064));
    EXPECT_EQ(Sector(sector.begin() + 2068, sector.begin() + 2076), Sector(8, 0));
    EXPECT_EQ(eccFaults(sector), "");
  }
}

TEST(CdEccTest, CompletesMode2SectorsWithoutTouchingTheirStart) {
  for (unsigned seed : {4, 5}) {
    Sector sector = randomSector(seed);
    const Sector given = sector;
    cd::completeMode2Form1(sector.data());
    EXPECT_EQ(Sector(sector.begin(), sector.begin() + 2072), Sector(given.begin(), given.begin() + 2072));
    EXPECT_EQ(storedEdc(sector, 2072), bitwiseEdc(&sector[16], 2072 - 16));
    EXPECT_EQ(eccFaultsWithoutHeader(sector), "");
    EXPECT_NE(eccFaults(sector), "") << "the header must not count";

    sector = given;
    cd::completeMode2Form2(sector.data());
    EXPECT_EQ(Sector(sector.begin(), sector.begin() + 2348), Sector(given.begin(), given.begin() + 2348));
    EXPECT_EQ(storedEdc(sector, 2348), bitwiseEdc(&sector[16], 2348 - 16));
  }
}

TEST(CdEccTest, RestoresWhatAnEncoderLeftOut) {
  struct Case {
    const char* what;
    void (*complete)(unsigned char*);
    unsigned char mode;
  };
  const Case cases[] = {{"mode 1", cd::completeMode1, 1}, {"mode 2 form 1", cd::completeMode2Form1, 2}};
  for (const Case& c : cases) {
    Sector whole = randomSector(6);
    std::memcpy(&whole[0], kSync, sizeof kSync);
    whole[15] = c.mode;
    c.complete(whole.data());
    Sector cleared = whole;
    std::memset(&cleared[0], 0, 12);
    std::memset(&cleared[cd::kPAt], 0, cd::kSectorSize - cd::kPAt);
    cd::restoreSyncAndEcc(cleared.data());
    EXPECT_EQ(cleared, whole) << c.what;
  }
}

TEST(CdEccTest, WriteEccTakesTheHeaderOrNot) {
  Sector sector = randomSector(7);
  cd::writeEcc(sector.data());
  EXPECT_EQ(eccFaults(sector), "");
  const Sector header(sector.begin() + 12, sector.begin() + 16);
  cd::writeEccWithoutHeader(sector.data());
  EXPECT_EQ(Sector(sector.begin() + 12, sector.begin() + 16), header);
  EXPECT_EQ(eccFaultsWithoutHeader(sector), "");
  // One changed data byte is seen by both codes.
  sector[500] ^= 0x40;
  EXPECT_NE(eccFaultsWithoutHeader(sector), "");
}

}  // namespace
