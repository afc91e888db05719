// The run's files on POSIX descriptors: a read or write goes on through the
// transfers a pipe cuts short and through signals whose handlers return
// (installed without SA_RESTART, so that a call waiting fails with EINTR),
// until every byte has moved or the input ends; a gathered write as well.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/file_handle.h"

namespace {

class FileHandleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(ends_), 0);
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before_), 0);
  }
  void TearDown() override {
    sigaction(SIGUSR1, &before_, nullptr);
    for (int end : ends_) {
      if (end >= 0) close(end);
    }
  }
  // Interrupts the thread a few times while it waits in a call.
  static void interrupt(pthread_t thread) {
    for (int i = 0; i < 4; ++i) {
      usleep(10000);
      pthread_kill(thread, SIGUSR1);
    }
  }

  int ends_[2] = {-1, -1};  // read, write
  struct sigaction before_ {};
};

TEST_F(FileHandleTest, AReadGoesOnThroughShortTransfersAndSignalsToTheEnd) {
  const pthread_t reader = pthread_self();
  std::thread writer([&] {
    for (unsigned char part = 1; part <= 4; ++part) {
      interrupt(reader);
      const std::vector<unsigned char> bytes(100, part);
      ASSERT_EQ(write(ends_[1], bytes.data(), bytes.size()), 100);
    }
    close(ends_[1]);
    ends_[1] = -1;
  });
  std::vector<unsigned char> got(1000);
  int error = -1;
  const std::size_t n = platform::readFile(ends_[0], got.data(), got.size(), error);
  writer.join();
  EXPECT_EQ(error, 0) << std::strerror(error);
  ASSERT_EQ(n, 400u);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], i / 100 + 1) << "at " << i;
}

TEST_F(FileHandleTest, AWriteGoesOnThroughShortTransfersAndSignalsToTheLastByte) {
  // Far more than the pipe holds, so that the write waits for the reader;
  // a gathered write's first part too, so that a short transfer ends in it.
  std::vector<unsigned char> sent(4 << 20);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<unsigned char>(i * 7 + i / 4096);
  for (std::size_t firstPart : {std::size_t{0}, std::size_t{22}, std::size_t{1} << 20}) {
    if (ends_[1] < 0) {
      ASSERT_EQ(pipe(ends_), 0);
    }
    const pthread_t writer = pthread_self();
    std::vector<unsigned char> got;
    std::thread reader([&] {
      std::vector<unsigned char> part(64 * 1024);
      for (bool first = true;; first = false) {
        if (first) interrupt(writer);
        const ssize_t n = read(ends_[0], part.data(), part.size());
        if (n <= 0) break;
        got.insert(got.end(), part.begin(), part.begin() + n);
      }
    });
    int error = 0;
    const bool written = firstPart == 0
                             ? platform::writeFile(ends_[1], sent.data(), sent.size(), error)
                             : platform::writeFileGathered(ends_[1], sent.data(), firstPart, sent.data() + firstPart,
                                                           sent.size() - firstPart, error);
    close(ends_[1]);
    ends_[1] = -1;
    reader.join();
    close(ends_[0]);
    ends_[0] = -1;
    EXPECT_TRUE(written) << std::strerror(error) << ", gathered after " << firstPart;
    EXPECT_TRUE(got == sent) << got.size() << " bytes of " << sent.size() << ", gathered after " << firstPart;
  }
}

}  // namespace
