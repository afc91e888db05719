// When the status line of an input is drawn: not before the input has taken
// a second, then no more often than a few times a second, and erased when
// the input ends. Unshown, progress only counts.
#include "convert/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "convert/convert.h"
#include "fileio/file.h"
#include "memory_storage.h"
#include "raw_image.h"
#include "test_support.h"
#include "text/console.h"

namespace {

std::int64_t fakeNow = 0;
int clockReads = 0;
std::int64_t fakeClock() {
  ++clockReads;
  return fakeNow;
}

// A clock that goes on by 300 ms at each reading.
std::int64_t steppingClock() { return fakeNow += 300; }

class ProgressTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fakeNow = 10000;
    clockReads = 0;
    err_ = std::fopen(path("err").c_str(), "wb+");
    ASSERT_TRUE(err_);
    console_ = std::make_unique<Console>(stdout, err_);
    storage_.files()["in.bin"] = Bytes(1000);
    input_ = std::make_unique<File>("in.bin", inMemory());
    input_->open("rb");
  }
  void TearDown() override {
    input_.reset();
    console_.reset();
    std::fclose(err_);
    TempDirTest::TearDown();
  }

  // What the error stream got since the last call.
  std::string drawn() {
    std::fflush(err_);
    std::fseek(err_, static_cast<long>(read_), SEEK_SET);
    std::string text;
    for (int c; (c = std::fgetc(err_)) != EOF;) text += static_cast<char>(c);
    read_ += text.size();
    return text;
  }

  // n bytes scanned at the given time since the test began.
  static void scannedAt(Progress& progress, std::int64_t elapsed, std::size_t n) {
    fakeNow = 10000 + elapsed;
    progress.scanned(n);
  }

  // Files in storage_ whose lines go to err_.
  FileContext inMemory(std::size_t bufferSize = FileContext::kDefaultBufferSize) {
    return {storage_, *console_, buffers_, bufferSize};
  }

  MemoryStorage storage_;
  BufferPool buffers_;
  std::FILE* err_ = nullptr;
  std::unique_ptr<Console> console_;
  std::unique_ptr<File> input_;
  std::size_t read_ = 0;
};

TEST_F(ProgressTest, LineAppearsAfterASecondIsRedrawnAtMostFourTimesASecondAndIsErasedAtTheEnd) {
  const std::string last = "in.bin: 700 B of 1000 B (70%), 560 B/s, 1 sequence written";
  Progress progress(true, fakeClock);
  {
    const Progress::Input watched(progress, *input_);
    scannedAt(progress, 0, 100);
    scannedAt(progress, 999, 100);
    EXPECT_EQ(drawn(), "");
    progress.sequenceWritten("in", 0);
    scannedAt(progress, 1000, 300);
    EXPECT_EQ(drawn(), "\rin.bin: 500 B of 1000 B (50%), 500 B/s, 1 sequence written");
    scannedAt(progress, 1249, 100);
    EXPECT_EQ(drawn(), "");
    scannedAt(progress, 1250, 100);
    EXPECT_EQ(drawn(), "\r" + last);
  }
  EXPECT_EQ(drawn(), "\r" + std::string(last.size(), ' ') + "\r");
}

TEST_F(ProgressTest, EachInputStartsItsOwnCountsAndTheRunCountsAllSequencesAndTheNamesMet) {
  Progress progress(true, fakeClock);
  {
    const Progress::Input watched(progress, *input_);
    progress.sequenceWritten("in", 0);
    progress.sequenceWritten("in", 1);
    scannedAt(progress, 5000, 1000);
  }
  drawn();
  {
    const Progress::Input watched(progress, *input_);
    progress.sequenceWritten("in", 0);
    scannedAt(progress, 5999, 10);  // a second not yet gone since this input opened
    EXPECT_EQ(drawn(), "");
    scannedAt(progress, 6000, 10);
    EXPECT_EQ(drawn(), "\rin.bin: 20 B of 1000 B (2%), 20 B/s, 1 sequence written");
  }
  EXPECT_EQ(progress.sequencesWritten(), 3);
  EXPECT_EQ(progress.sequencesReplaced(), 1);  // the second input's in00.mid
}

TEST_F(ProgressTest, UnshownProgressReadsNoClockAndWritesNothing) {
  Progress progress(false, fakeClock);
  {
    const Progress::Input watched(progress, *input_);
    for (std::int64_t t = 0; t < 10000; t += 100) scannedAt(progress, t, 10);
    progress.sequenceWritten("in", 0);
    progress.sequenceWritten("in", 0);
  }
  EXPECT_EQ(drawn(), "");
  EXPECT_EQ(clockReads, 0);
  EXPECT_EQ(progress.sequencesWritten(), 2);
  EXPECT_EQ(progress.sequencesReplaced(), 0);  // names are not kept
}

TEST_F(ProgressTest, ARawImageCountsTheImagesBytesNotTheDataItHolds) {
  // 3 sectors of 2352 bytes holding 6 KiB of data.
  storage_.files()["disc.bin"] = raw::image(Bytes(3 * raw::kData, 0x20), {raw::Kind::form1});
  File disc("disc.bin", inMemory(1000));
  Progress progress(true, steppingClock);
  testing::internal::CaptureStdout();
  convert(disc, "out/", progress);
  testing::internal::GetCapturedStdout();
  const std::string last = "\rdisc.bin: 6.9 KiB of 6.9 KiB (100%), ";
  const std::string text = drawn();
  EXPECT_NE(text.find(last), std::string::npos) << text;
}

// An uncompressed CHD image of one frame of a MODE1 track holding data, in
// hunks of one frame: the header, the track list, the map, then the hunk.
Bytes chdOfOneFrame(const Bytes& data) {
  constexpr std::size_t kFrame = 2448;
  Bytes chd(2 * kFrame, 0);
  auto put = [&chd](std::size_t at, std::uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i, value >>= 8) chd[at + i] = static_cast<unsigned char>(value);
  };
  const std::string track = "TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:1";
  const std::size_t mapAt = 140 + track.size() + 1;
  std::memcpy(chd.data(), "MComprHD", 8);
  put(8, 124, 4);
  put(12, 5, 4);
  put(32, kFrame, 8);  // the image's bytes
  put(40, mapAt, 8);
  put(48, 124, 8);  // the track list
  put(56, kFrame, 4);
  put(60, kFrame, 4);
  std::memcpy(chd.data() + 124, "CHT2\x01", 5);
  put(129, track.size() + 1, 3);
  std::memcpy(chd.data() + 140, track.data(), track.size());
  put(mapAt, 1, 4);  // the hunk at 1 x 2448
  std::copy(data.begin(), data.end(), chd.begin() + kFrame);
  return chd;
}

TEST_F(ProgressTest, AChdImageCountsItsOwnBytesToTheEnd) {
  storage_.files()["disc.chd"] = chdOfOneFrame(Bytes(raw::kData, 0x20));
  File disc("disc.chd", inMemory(1000));
  Progress progress(true, steppingClock);
  testing::internal::CaptureStdout();
  convert(disc, "out/", progress);
  testing::internal::GetCapturedStdout();
  const std::string last = "\rdisc.chd: 4.8 KiB of 4.8 KiB (100%), ";
  const std::string text = drawn();
  EXPECT_NE(text.find(last), std::string::npos) << text;
}

}  // namespace
