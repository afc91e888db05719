// Views of a file on POSIX: they hold the file's bytes; a file cut short
// under one leaves zeros where its lost pages were and says so, instead of
// ending the process, and an input read through one then fails; a SIGBUS
// of the program's own still ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/file_view.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class FileViewTest : public TempDirTest {
 protected:
  // A file of pages pages, each byte its offset's low byte, open for reading.
  int openPages(std::size_t pages) {
    page_ = platform::viewAlignment();
    Bytes bytes(pages * page_);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    name_ = path("pages.bin");
    writeBytes(name_, bytes);
    fd_ = open(name_.c_str(), O_RDONLY);
    return fd_;
  }
  void TearDown() override {
    platform::unmapView(view_);
    if (fd_ >= 0) close(fd_);
    TempDirTest::TearDown();
  }
  std::size_t page_ = 0;
  std::string name_;
  int fd_ = -1;
  platform::FileView view_;
};

TEST_F(FileViewTest, AViewHoldsTheFilesBytesFromItsOffset) {
  ASSERT_GE(openPages(4), 0);
  view_ = platform::mapView(fd_, static_cast<std::int64_t>(page_), 2 * page_);
  ASSERT_EQ(view_.size, 2 * page_);
  for (std::size_t i = 0; i < view_.size; ++i) {
    ASSERT_EQ(view_.data[i], static_cast<unsigned char>((page_ + i) * 7 + 3)) << i;
  }
  // One at a time: another waits until this one is given back.
  platform::FileView second = platform::mapView(fd_, 0, page_);
  EXPECT_TRUE(second.empty());
  platform::unmapView(view_);
  EXPECT_TRUE(view_.empty());
  second = platform::mapView(fd_, 0, page_);
  EXPECT_EQ(second.size, page_);
  platform::unmapView(second);
}

TEST_F(FileViewTest, AFileCutShortUnderAViewReadsAsZerosAndIsTold) {
  ASSERT_GE(openPages(4), 0);
  view_ = platform::mapView(fd_, 0, 4 * page_);
  ASSERT_FALSE(view_.empty());
  EXPECT_FALSE(platform::viewLost());
  EXPECT_EQ(view_.data[page_ - 1], static_cast<unsigned char>((page_ - 1) * 7 + 3));
  ASSERT_EQ(truncate(name_.c_str(), static_cast<off_t>(page_)), 0);
  // The page still in the file keeps its bytes and no loss is told for it.
  EXPECT_EQ(view_.data[5], static_cast<unsigned char>(5 * 7 + 3));
  EXPECT_FALSE(platform::viewLost());
  unsigned sum = 0;
  for (std::size_t i = page_; i < view_.size; ++i) sum += view_.data[i];
  EXPECT_EQ(sum, 0u);
  EXPECT_TRUE(platform::viewLost());
  platform::unmapView(view_);
  EXPECT_FALSE(platform::viewLost());
}

TEST_F(FileViewTest, AnInputCutShortUnderItsViewFailsAsAReadNamingIt) {
  const std::string input = path("long.bin");
  writeBytes(input, Bytes(std::size_t{3} << 20, 0x40));
  File file(input, onDisk());
  file.open("rb");
  ByteSpan span = file.readAhead();
  ASSERT_EQ(span.size, FileContext::kDefaultBufferSize);
  ASSERT_EQ(truncate(input.c_str(), 4096), 0);
  unsigned sum = 0;
  for (std::size_t i = 0; i < span.size; ++i) sum += span.data[i];
  EXPECT_EQ(sum, 4096u * 0x40);  // the rest read as zeros
  file.consume(span.size);
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { file.readAhead(); }), "File::read");
  EXPECT_EQ(GetCapturedStderr(), input + ": cut short while it was read\n");
}

TEST(FileViewDeathTest, ABusErrorOutsideAnyViewStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The handler is in place once a view has been asked for.
        platform::FileView none = platform::mapView(-1, 0, 4096);
        platform::unmapView(none);
        raise(SIGBUS);
      },
      testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
