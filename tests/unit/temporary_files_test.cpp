// The platform's part in writing outputs under temporary names: a new file
// never opens one that exists, it replaces its final name in one step, and an
// interruption removes the temporaries it watches even while they are open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/interrupt.h"
#include "platform/system.h"
#include "test_support.h"

namespace {

class TemporaryFilesTest : public TempDirTest {};

TEST_F(TemporaryFilesTest, ANewFileIsNeverOneThatExists) {
  writeBytes(path("there.mid"), {1, 2, 3});
  int error = 0;
  EXPECT_EQ(platform::createNewFile(path("there.mid"), error), nullptr);
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(readBytes(path("there.mid")), (Bytes{1, 2, 3}));
}

TEST_F(TemporaryFilesTest, ReplacingTakesTheNameWhole) {
  writeBytes(path("new.tmp"), {4, 5});
  writeBytes(path("out.mid"), {1, 2, 3});
  int error = 0;
  ASSERT_TRUE(platform::replaceFile(path("new.tmp"), path("out.mid"), error)) << error;
  EXPECT_EQ(readBytes(path("out.mid")), (Bytes{4, 5}));
  EXPECT_FALSE(std::filesystem::exists(path("new.tmp")));
  // Onto a folder it fails, as opening the folder for writing does.
  std::filesystem::create_directory(path("folder.mid"));
  writeBytes(path("new.tmp"), {4, 5});
  EXPECT_FALSE(platform::replaceFile(path("new.tmp"), path("folder.mid"), error));
  EXPECT_NE(error, 0);
}

TEST_F(TemporaryFilesTest, WatchedTemporariesAreRemovedEvenWhileOpen) {
  const std::string watched = path("watched.tmp");
  const std::string forgotten = path("forgotten.tmp");
  int error = 0;
  std::FILE* open = platform::createNewFile(watched, error);
  ASSERT_NE(open, nullptr) << error;
  std::FILE* other = platform::createNewFile(forgotten, error);
  ASSERT_NE(other, nullptr) << error;
  ASSERT_GE(std::fputs("half an output", open), 0);
  const int slot = platform::watchTemporary(watched.c_str());
  ASSERT_GE(slot, 0);
  platform::forgetTemporary(platform::watchTemporary(forgotten.c_str()));

  platform::removeWatchedTemporaries();
  std::fclose(open);
  std::fclose(other);
  platform::forgetTemporary(slot);
  EXPECT_FALSE(std::filesystem::exists(watched));
  EXPECT_TRUE(std::filesystem::exists(forgotten));
}

}  // namespace
