// Views of a file on POSIX: they hold the file's bytes; a file cut short
// under one leaves zeros where its lost pages were and says so, instead of
// ending the process, and an input read through one then fails; a SIGBUS
// of the program's own still ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_view.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Where the system would not tell the place of a lost page (an emulator
// has told a wrong one), no view is lent and inputs are read.
const char kNoViews[] = "no views lent here: the system does not tell where a page of one was lost";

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
  if (view_.empty()) GTEST_SKIP() << kNoViews;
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
  if (view_.empty()) GTEST_SKIP() << kNoViews;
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

TEST_F(FileViewTest, AnInputWhoseViewLostPagesFailsAsAReadNamingIt) {
  // A page lost where the file still reaches is the disk's failure to give
  // it: made here by the file growing back to its length after the loss.
  const std::string input = path("long.bin");
  const Bytes bytes(std::size_t{3} << 20, 0x40);
  ASSERT_GE(openPages(1), 0);
  view_ = platform::mapView(fd_, 0, page_);
  if (view_.empty()) GTEST_SKIP() << kNoViews;
  platform::unmapView(view_);
  for (bool grownBack : {false, true}) {
    writeBytes(input, bytes);
    File file(input, onDisk());
    file.open("rb");
    ByteSpan span = file.readAhead();
    ASSERT_EQ(span.size, FileContext::kDefaultBufferSize);
    ASSERT_EQ(truncate(input.c_str(), 4096), 0);
    unsigned sum = 0;
    for (std::size_t i = 0; i < span.size; ++i) sum += span.data[i];
    EXPECT_EQ(sum, 4096u * 0x40);  // the rest read as zeros
    if (grownBack) writeBytes(input, bytes);
    file.consume(span.size);
    CaptureStderr();
    EXPECT_EQ(thrownText([&] { file.readAhead(); }), "File::read");
    EXPECT_EQ(GetCapturedStderr(),
              input + ": " + (grownBack ? std::strerror(EIO) : "cut short while it was read") + "\n");
  }
}

TEST_F(FileViewTest, AWriteFromAViewCutShortUnderItFailsTheInputNotTheOutput) {
  // The system's own copy of a write meets the lost pages first, where no
  // signal tells it: the output writes them again, copied, and the input
  // then fails as cut short.
  const std::string input = path("long.bin");
  const std::string output = path("out.mid");
  ASSERT_GE(openPages(1), 0);
  view_ = platform::mapView(fd_, 0, page_);
  if (view_.empty()) GTEST_SKIP() << kNoViews;
  platform::unmapView(view_);
  writeBytes(input, Bytes(std::size_t{3} << 20, 0x40));
  File in(input, onDisk());
  in.open("rb");
  const ByteSpan span = in.readAhead();
  ASSERT_EQ(span.size, FileContext::kDefaultBufferSize);
  ASSERT_EQ(truncate(input.c_str(), 4096), 0);
  FileContext straight = onDisk();
  straight.skewedCopiesFast = true;
  File out(output, straight);
  out.open("wb");
  const unsigned char held[22] = {};
  out.write(held, sizeof held);
  out.write(span.data, span.size);
  out.close();
  Bytes expected(sizeof held + span.size, 0);
  std::fill(expected.begin() + sizeof held, expected.begin() + sizeof held + 4096, 0x40);
  EXPECT_EQ(readBytes(output), expected);
  in.consume(span.size);
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { in.requireIntact(); }), "File::read");
  EXPECT_EQ(GetCapturedStderr(), input + ": cut short while it was read\n");
}

TEST_F(FileViewTest, ABusErrorOutsideAnyViewStillEndsTheProcess) {
  ASSERT_GE(openPages(2), 0);
  view_ = platform::mapView(fd_, 0, page_);  // the handler is in place from the first view
  if (view_.empty()) GTEST_SKIP() << kNoViews;
  const pid_t child = fork();
  if (child == 0) {
    raise(SIGBUS);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) << status;
}

}  // namespace
