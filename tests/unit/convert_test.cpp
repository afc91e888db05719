#include "convert/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fileio/file.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const Bytes kSignature = {'p', 'Q', 'E', 'S'};
const Bytes kHeader = {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04, 0x02, 0x00};

class ConvertTest : public TempDirTest {};

TEST_F(ConvertTest, CopiesEventsWithRepairs) {
  struct Case {
    const char* what;
    Bytes events;    // input after the signature's header
    Bytes expected;  // output after the 38-byte prologue
  };
  const Case cases[] = {
      {"tempo event gets its length byte",
       {0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00},
       {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}},
      {"filler after the end of track is dropped",
       {0x3C, 0x00, 0xFF, 0x2F, 0x00, 0xAA, 0xBB, 0x00},
       {0x3C, 0x00, 0xFF, 0x2F, 0x00}},
      {"end of track after an even run of zeros",
       {0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00, 0xAA},
       {0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
  };
  for (const Case& c : cases) {
    writeBytes(path("song.seq"), concat({{0x11, 0x22}, kSignature, kHeader, c.events}));
    File input(path("song.seq"), onDisk());
    CaptureStdout();
    convert(input, dirWithSeparator());
    const std::string output = path("song00.mid");
    EXPECT_EQ(GetCapturedStdout(), "convert start " + path("song.seq") + "\n" + output + "\n") << c.what;
    const Bytes out = readBytes(output);
    ASSERT_GE(out.size(), 38u) << c.what;
    EXPECT_EQ(Bytes(out.begin() + 38, out.end()), c.expected) << c.what;
    const unsigned long length = 16 + c.expected.size();
    EXPECT_EQ(Bytes(out.begin() + 18, out.begin() + 22),
              (Bytes{0, 0, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)}))
        << c.what;
  }
}

TEST_F(ConvertTest, AnOutputWithATrackTooLongIsRemovedAndTheInputGoesOn) {
  // The limit admits the first sequence's 16 + 5 bytes but not the second's
  // 16 + 6; the third, like the first, is written, with the index it has
  // among the signatures.
  const Bytes fits = {0x3C, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes tooLong = {0x3C, 0x3C, 0x00, 0xFF, 0x2F, 0x00};
  writeBytes(path("song.seq"),
             concat({kSignature, kHeader, fits, kSignature, kHeader, tooLong, kSignature, kHeader, fits}));
  writeBytes(path("song01.mid"), {'o', 'l', 'd'});  // from an earlier run: kept
  File input(path("song.seq"), onDisk(FileContext::kDefaultBufferSize, 21));
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { convert(input, dirWithSeparator()); }), "<no EMyException>");
  EXPECT_EQ(GetCapturedStderr(), path("song01.mid") + ": track too long for a MIDI file\n");
  EXPECT_EQ(GetCapturedStdout(),
            "convert start " + path("song.seq") + "\n" + path("song00.mid") + "\n" + path("song02.mid") + "\n");
  EXPECT_EQ(readBytes(path("song00.mid")).size(), 38u + 5u);
  EXPECT_EQ(readBytes(path("song01.mid")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(readBytes(path("song02.mid")).size(), 38u + 5u);
}

TEST_F(ConvertTest, APackEntryDiscardedLeavesNothingAndTheFileOfItsNameAlone) {
  // The second entry lacks its end of track: it was written as it came, and
  // is given up at its size. The file that has its name from an earlier run
  // keeps it, and nothing else is left in the folder.
  const Bytes first = {0x00, 0x00, 0x00, 0x00, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04,
                       0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x3C, 0xFF, 0x2F, 0x00};
  const Bytes second = {0x00, 0x01, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x3C, 0x40};
  writeBytes(path("pack.bin"), concat({kSignature, first, second}));
  writeBytes(path("pack01.mid"), {'o', 'l', 'd'});
  File input(path("pack.bin"), onDisk());
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { convert(input, dirWithSeparator()); }), "<no EMyException>");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(GetCapturedStdout(), "convert start " + path("pack.bin") + "\n" + path("pack00.mid") + "\n");
  EXPECT_EQ(readBytes(path("pack00.mid")).size(), 38u + 4u);
  EXPECT_EQ(readBytes(path("pack01.mid")), (Bytes{'o', 'l', 'd'}));
  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(dir_)) names.push_back(file.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"pack.bin", "pack00.mid", "pack01.mid"}));
}

TEST_F(ConvertTest, ASequenceAfterARunawayTrackAcrossAHoleIsStillConverted) {
  // A stray signature early in a disc image, then a hole of zeros (sparse on
  // disk) far longer than a track may be, then a real sequence; the limit
  // is lowered as 4 GiB would be for a real image.
  const Bytes sequence = concat({kSignature, kHeader, {0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}});
  writeBytes(path("disc.img"), concat({kSignature, kHeader}));
  std::filesystem::resize_file(path("disc.img"), 64 << 20);
  appendBytes(path("disc.img"), sequence);
  File input(path("disc.img"), onDisk(FileContext::kDefaultBufferSize, 1 << 20));
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { convert(input, dirWithSeparator()); }), "<no EMyException>");
  EXPECT_EQ(GetCapturedStderr(), path("disc00.mid") + ": track too long for a MIDI file\n");
  EXPECT_EQ(GetCapturedStdout(), "convert start " + path("disc.img") + "\n" + path("disc01.mid") + "\n");
  EXPECT_FALSE(std::filesystem::exists(path("disc00.mid")));
  const Bytes out = readBytes(path("disc01.mid"));
  ASSERT_EQ(out.size(), 38u + 11u);
  EXPECT_EQ(Bytes(out.begin() + 38, out.end()),
            (Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}));
}

}  // namespace
