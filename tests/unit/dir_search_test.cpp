#include "platform/dir_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

class DirSearchTest : public TempDirTest {
 protected:
  // The names found with their directory marks, sorted: the order is the system's.
  std::vector<std::string> found(const std::string& folder, const std::string& namePattern) {
    std::vector<std::string> names;
    for (const platform::DirEntry& entry : platform::searchDirectory(folder, namePattern)) {
      names.push_back(entry.name + (entry.directory ? " (dir)" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DirSearchTest, ReportsNamesWithoutTheirFolder) {
  writeBytes(path("a.seq"), {});
  writeBytes(path("b.seq"), {});
  writeBytes(path("a.bin"), {});
  std::filesystem::create_directory(path("c.seq"));
  EXPECT_EQ(found(dirWithSeparator(), "*.seq"), (std::vector<std::string>{"a.seq", "b.seq", "c.seq (dir)"}));
  EXPECT_EQ(found(dirWithSeparator(), "?.bin"), (std::vector<std::string>{"a.bin"}));
  EXPECT_TRUE(found(dirWithSeparator(), "*.none").empty());
  EXPECT_TRUE(found(path("missing") + "/", "*").empty());
}

TEST_F(DirSearchTest, OnlyStarAndQuestionMarkAreWildcards) {
  writeBytes(path("[ab]1.seq"), {});
  writeBytes(path("a1.seq"), {});
  EXPECT_EQ(found(dirWithSeparator(), "[ab]*"), (std::vector<std::string>{"[ab]1.seq"}));
  // A folder is taken as it is written: a wildcard in it matches no folder.
  std::filesystem::create_directory(path("sub"));
  writeBytes(path("sub/y.seq"), {});
  EXPECT_TRUE(found(path("s*") + "/", "*.seq").empty());
}

TEST_F(DirSearchTest, FolderMayEndInANameCharacter) {
  if (std::filesystem::path::preferred_separator == '\\') GTEST_SKIP() << "'\\' and ':' end folders here";
  // Here '\' and ':' are characters of a name: the folder text holds the
  // start of the names it finds.
  writeBytes(path("songs\\x.bin"), {});
  writeBytes(path("C:y.bin"), {});
  EXPECT_EQ(found(dirWithSeparator() + "songs\\", "*.bin"), (std::vector<std::string>{"x.bin"}));
  EXPECT_EQ(found(dirWithSeparator() + "C:", "*"), (std::vector<std::string>{"y.bin"}));
}

}  // namespace
