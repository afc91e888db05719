// The floor of an ECM image's decoding on one thread: reads an image of one
// record of mode 1 sectors (as the benchmark makes it) in blocks of vantor's
// size, rebuilds each sector's EDC and ECC from its address and data, and
// runs the EDC of the whole image along, and does nothing else. vantor's
// decoding, which also hands the image on to the scan, is timed against it.
//
//   ecm_floor FILE     prints the EDC of the image FILE stands for
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codec/cd_ecc.h"
#include "fileio/buffer_pool.h"
#include "fileio/file.h"

namespace {

constexpr std::size_t kPiece = 3 + 2048;  // a mode 1 sector as a record holds it

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ecm_floor FILE\n");
    return 2;
  }
  std::FILE* fp = std::fopen(argv[1], "rb");
  if (!fp) {
    std::perror(argv[1]);
    return 1;
  }
  std::setvbuf(fp, nullptr, _IONBF, 0);
  const Buffer block(FileContext::kDefaultBufferSize);
  std::size_t got = std::fread(block.data(), 1, block.size(), fp);
  // The magic, then the record's header: its count, 7 bits a byte after the first 5.
  std::size_t at = 4;
  unsigned long long count = (block.data()[at] >> 2) & 0x1F;
  for (unsigned shift = 5; got > at && (block.data()[at] & 0x80) != 0; shift += 7) {
    ++at;
    count |= static_cast<unsigned long long>(block.data()[at] & 0x7F) << shift;
  }
  ++at;
  ++count;
  if (got < at || (block.data()[4] & 3) != 1) {
    std::fprintf(stderr, "%s: not an image of one record of mode 1 sectors\n", argv[1]);
    return 1;
  }
  unsigned char sector[cd::kSectorSize];
  std::size_t filled = 0;  // of the piece being gathered
  std::uint32_t edc = 0;
  while (count != 0 && got != 0) {
    while (at < got && count != 0) {
      const std::size_t take = std::min(kPiece - filled, got - at);
      // The address goes to bytes 12-14 and the data from 16; the mode
      // byte between them is the sector's own.
      for (std::size_t left = take; left != 0;) {
        const std::size_t n = filled < 3 ? std::min<std::size_t>(left, 3 - filled) : left;
        std::memcpy(sector + (filled < 3 ? 12 + filled : 13 + filled), block.data() + at, n);
        filled += n;
        at += n;
        left -= n;
      }
      if (filled == kPiece) {
        cd::completeMode1(sector);
        edc = cd::edc(sector, sizeof sector, edc);
        filled = 0;
        --count;
      }
    }
    if (count != 0) {
      got = std::fread(block.data(), 1, block.size(), fp);
      at = 0;
    }
  }
  std::fclose(fp);
  if (count != 0) {
    std::fprintf(stderr, "%s: cut short\n", argv[1]);
    return 1;
  }
  std::printf("%08x\n", static_cast<unsigned>(edc));
  return 0;
}
