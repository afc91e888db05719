#include "codec/cd_ecc.h"

#include <array>
#include <cstring>

namespace cd {
namespace {

constexpr std::size_t kMode1EdcEnd = 2064;
constexpr std::size_t kForm1EdcEnd = 2072;
constexpr std::size_t kForm2EdcEnd = 2348;
constexpr std::size_t kSubheaderAt = 16;

// The EDC's polynomial, 0x8001801B, bit-reversed: the CRC runs least
// significant bit first.
constexpr std::uint32_t kEdcPolynomial = 0xD8018001;

// Slicing by 4: table k gives what a byte does to the CRC k bytes further on.
using EdcTables = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr EdcTables makeEdcTables() {
  EdcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1) != 0 ? kEdcPolynomial : 0);
    tables[0][i] = r;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    }
  }
  return tables;
}

constexpr EdcTables kEdc = makeEdcTables();

// GF(2^8) of the polynomial x^8 + x^4 + x^3 + x^2 + 1, alpha = 2.
constexpr unsigned char timesAlpha(unsigned value) {
  return static_cast<unsigned char>(((value << 1) ^ ((value & 0x80) != 0 ? 0x11D : 0)) & 0xFF);
}

struct GaloisTables {
  std::array<unsigned char, 256> timesAlpha;
  // x / (1 + alpha), which gives a codeword's first parity byte.
  std::array<unsigned char, 256> overOnePlusAlpha;
};

constexpr GaloisTables makeGaloisTables() {
  GaloisTables tables{};
  for (unsigned x = 0; x < 256; ++x) {
    tables.timesAlpha[x] = timesAlpha(x);
    // y (1 + alpha) = y + y alpha; every x is that for exactly one y.
    const unsigned y = x;
    tables.overOnePlusAlpha[static_cast<unsigned char>(y ^ timesAlpha(y))] = static_cast<unsigned char>(y);
  }
  return tables;
}

constexpr GaloisTables kGalois = makeGaloisTables();

// The two parity bytes of a codeword of count bytes read from base (the P and
// Q area from offset 12, one plane of byte pairs: at 2 * index) at the word
// indices first + step * i modulo wrap, written 2 * parityDistance apart
// from parityAt. The code's checks: the sum of all bytes is zero, and so is
// the sum of byte i times alpha^(n - 1 - i) for a codeword of n bytes.
void parity(const unsigned char* base, std::size_t first, std::size_t step, std::size_t wrap, std::size_t count,
            unsigned char* parityAt, std::size_t parityDistance) {
  unsigned sum = 0;
  unsigned weighted = 0;  // by Horner: each earlier byte gains one more alpha
  std::size_t index = first;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned byte = base[2 * index];
    sum ^= byte;
    weighted = kGalois.timesAlpha[weighted] ^ byte;
    index += step;
    if (index >= wrap) index -= wrap;
  }
  // The two parity bytes follow, so every data byte gains alpha^2.
  weighted = kGalois.timesAlpha[kGalois.timesAlpha[weighted]];
  // p + q = sum and alpha p + q = weighted.
  const unsigned char p = kGalois.overOnePlusAlpha[sum ^ weighted];
  parityAt[0] = p;
  parityAt[2 * parityDistance] = static_cast<unsigned char>(sum ^ p);
}

constexpr std::size_t kPColumns = 43;
constexpr std::size_t kPRows = 24;
constexpr std::size_t kQDiagonals = 26;
constexpr std::size_t kQLength = 43;
// Words (byte pairs) of the P code's data, and of the Q code's: P's data and P.
constexpr std::size_t kPWords = kPColumns * kPRows;
constexpr std::size_t kQWords = kPWords + 2 * kPColumns;

void writeEccOf(unsigned char* sector) {
  unsigned char* base = sector + kHeaderAt;
  for (std::size_t plane = 0; plane < 2; ++plane) {
    for (std::size_t column = 0; column < kPColumns; ++column) {
      parity(base + plane, column, kPColumns, kPWords, kPRows, base + plane + 2 * (kPWords + column), kPColumns);
    }
  }
  for (std::size_t plane = 0; plane < 2; ++plane) {
    for (std::size_t diagonal = 0; diagonal < kQDiagonals; ++diagonal) {
      parity(base + plane, kPColumns * diagonal, kPColumns + 1, kQWords, kQLength,
             base + plane + 2 * (kQWords + diagonal), kQDiagonals);
    }
  }
}

void writeEdc(unsigned char* sector, std::size_t from, std::size_t end) {
  const std::uint32_t value = edc(sector + from, end - from);
  for (std::size_t i = 0; i < 4; ++i) sector[end + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

std::uint32_t edc(const unsigned char* bytes, std::size_t n, std::uint32_t running) {
  std::uint32_t crc = running;
  for (; n >= 4; n -= 4, bytes += 4) {
    crc ^= static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    crc = kEdc[3][crc & 0xFF] ^ kEdc[2][(crc >> 8) & 0xFF] ^ kEdc[1][(crc >> 16) & 0xFF] ^ kEdc[0][crc >> 24];
  }
  for (; n != 0; --n, ++bytes) crc = (crc >> 8) ^ kEdc[0][(crc ^ *bytes) & 0xFF];
  return crc;
}

void writeSync(unsigned char* sector) {
  sector[0] = 0x00;
  std::memset(sector + 1, 0xFF, 10);
  sector[11] = 0x00;
}

void writeEcc(unsigned char* sector) { writeEccOf(sector); }

void writeEccWithoutHeader(unsigned char* sector) {
  unsigned char header[4];
  std::memcpy(header, sector + kHeaderAt, sizeof header);
  std::memset(sector + kHeaderAt, 0, sizeof header);
  writeEccOf(sector);
  std::memcpy(sector + kHeaderAt, header, sizeof header);
}

void completeMode1(unsigned char* sector) {
  writeSync(sector);
  sector[kModeAt] = 1;
  writeEdc(sector, 0, kMode1EdcEnd);
  std::memset(sector + kMode1EdcEnd + 4, 0, 8);
  writeEccOf(sector);
}

void completeMode2Form1(unsigned char* sector) {
  writeEdc(sector, kSubheaderAt, kForm1EdcEnd);
  writeEccWithoutHeader(sector);
}

void completeMode2Form2(unsigned char* sector) { writeEdc(sector, kSubheaderAt, kForm2EdcEnd); }

void restoreSyncAndEcc(unsigned char* sector) {
  writeSync(sector);
  if (sector[kModeAt] == 2) {
    writeEccWithoutHeader(sector);
  } else {
    writeEccOf(sector);
  }
}

}  // namespace cd
