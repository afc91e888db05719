// The table of input kinds: kProbeSize bytes of a stream's start always tell
// its kind, whatever they are, and fewer may ask for more only while the
// stream goes on.
#include "convert/input_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Starts that lead each row's recogniser as far as it goes: its mark, and
// what a raw image's or a tar's first bytes hold.
std::vector<std::vector<unsigned char>> starts() {
  std::vector<std::vector<unsigned char>> all;
  const std::string marks[] = {"MComprHD",
                               std::string("7z\xbc\xaf\x27\x1c", 6),
                               std::string("\xfd"
                                           "7zXZ\0",
                                           6),
                               "BZh91AY&SY",
                               "Rar!\x1a\x07",
                               std::string("\x28\xb5\x2f\xfd", 4),
                               std::string("\0PBP", 4),
                               std::string("ECM\0", 4),
                               "PSF\x01",
                               "PK\x03\x04",
                               "\x1f\x8b",
                               "pQES"};
  for (const std::string& mark : marks) all.emplace_back(mark.begin(), mark.end());
  std::vector<unsigned char> sync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0x00, 0,    2,    0,    2};
  all.push_back(sync);
  std::vector<unsigned char> ustar(262, ' ');
  std::memcpy(ustar.data() + 257, "ustar", 5);
  all.push_back(ustar);
  return all;
}

TEST(InputKinds, AProbesWorthOfBytesAlwaysTellsTheKind) {
  std::mt19937 random(7);
  for (const auto& start : starts()) {
    for (int filler = 0; filler < 3; ++filler) {
      std::vector<unsigned char> bytes(kProbeSize, filler == 0 ? 0 : 0xFF);
      if (filler == 2) {
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
      }
      std::memcpy(bytes.data(), start.data(), start.size());
      EXPECT_NE(kindOf(bytes.data(), bytes.size(), false), nullptr) << "filler " << filler;
      // A whole stream is told whatever its length.
      for (std::size_t n = 0; n <= bytes.size(); n += 97) {
        EXPECT_NE(kindOf(bytes.data(), n, true), nullptr) << n << " bytes, filler " << filler;
      }
    }
  }
}

}  // namespace
