// The error detection and correction bytes of a CD-ROM sector (2352 bytes):
// the EDC, a CRC-32 of the sector's bytes, and the two Reed-Solomon product
// codes after it, P (2 parity bytes for each of 86 columns of 24 bytes) and Q
// (2 for each of 52 diagonals of 43). They let an image store a sector without
// them and have them made again here.
//
// A sector's layout: sync (12 bytes: 00, ten FF, 00), header (3 address bytes,
// the mode), then in mode 1 the data (2048), EDC (4), 8 zero bytes, P (172)
// and Q (104); in mode 2 form 1 the subheader (twice 4 bytes), data (2048),
// EDC, P and Q, these two computed with the header taken as zero; in mode 2
// form 2 the subheader, data (2324) and EDC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cd {

constexpr std::size_t kSectorSize = 2352;
constexpr std::size_t kSyncSize = 12;
constexpr std::size_t kHeaderAt = 12;
constexpr std::size_t kModeAt = 15;
constexpr std::size_t kPAt = 2076;
constexpr std::size_t kQAt = 2248;

// The EDC of n bytes; running is the EDC of the bytes before them, so that
// one long run can be taken in pieces.
std::uint32_t edc(const unsigned char* bytes, std::size_t n, std::uint32_t running = 0);

// The 12 sync bytes at the sector's start.
void writeSync(unsigned char* sector);

// P and Q of the sector from its bytes 12-2075, the header as it stands (mode 1).
void writeEcc(unsigned char* sector);
// P and Q as mode 2 form 1 wants them: with the 4 header bytes taken as zero
// (the header itself is left as it is).
void writeEccWithoutHeader(unsigned char* sector);

// A mode 1 sector from its address (bytes 12-14) and data (16-2063): sync,
// mode, EDC, the zero bytes, P and Q.
void completeMode1(unsigned char* sector);
// A mode 2 form 1 sector from its subheader (16-23) and data (24-2071): EDC,
// P and Q. Bytes 0-15 are not touched.
void completeMode2Form1(unsigned char* sector);
// A mode 2 form 2 sector from its subheader (16-23) and data (24-2347): the EDC.
// Bytes 0-15 are not touched.
void completeMode2Form2(unsigned char* sector);

// What an image's encoder left out of a sector because it could be made
// again: the sync, P and Q (without the header where the mode is 2).
void restoreSyncAndEcc(unsigned char* sector);

}  // namespace cd
