// An input whose reads start failing while an output is being written. POSIX
// only: the fault is made by swapping the descriptor under the open stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "convert/convert.h"
#include "fileio/file.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class ReadFaultTest : public TempDirTest {};

// The descriptor the next open will get: POSIX hands out the lowest free one.
int nextDescriptor() {
  const int probe = dup(0);
  close(probe);
  return probe;
}

bool sameFile(int fd, const std::string& path) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

TEST_F(ReadFaultTest, InputFailingInsideASequenceLeavesNoOutput) {
  // Far more event bytes than any stream buffer holds, so that reading goes
  // back to the descriptor while the output is open.
  const Bytes events(8 << 20, 0x40);
  const Bytes header = {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04, 0x02, 0x00};
  const std::string name = path("song.seq");
  writeBytes(name, concat({{0x11}, {'p', 'Q', 'E', 'S'}, header, events}));

  File input(name, onDisk());
  const int fd = nextDescriptor();
  input.open("rb");  // convert's own open then keeps this stream
  ASSERT_TRUE(sameFile(fd, name));
  unsigned char first;
  ASSERT_TRUE(input.read(&first, 1));  // the filler byte; the stream has buffered more

  // Every later read of the descriptor fails: it now refers to a write-only file.
  const int writeOnly = open("/dev/null", O_WRONLY);
  ASSERT_GE(writeOnly, 0);
  ASSERT_EQ(dup2(writeOnly, fd), fd);
  close(writeOnly);

  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { convert(input, dirWithSeparator()); }), "File::read");
  EXPECT_EQ(GetCapturedStderr(), name + ": " + std::strerror(EBADF) + "\n");
  EXPECT_EQ(GetCapturedStdout(), "convert start " + name + "\n");
  EXPECT_FALSE(std::filesystem::exists(path("song00.mid")));
}

}  // namespace
