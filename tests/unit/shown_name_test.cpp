#include "text/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownName, ControlBytesAndBackslashesCannotActOnTheTerminal) {
  const struct {
    std::string name;
    const char* shown;
  } cases[] = {
      {"b.seq", "b.seq"},
      {"\x1b[2Jb.seq", "\\x1B[2Jb.seq"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\x7f", "tab\\x09here\\x7F"},
      {"dir\\x1B.seq", "dir\\\\x1B.seq"},        // a backslash in the name itself
      {"\xe8\xa1\xa8.seq", "\xe8\xa1\xa8.seq"},  // bytes above 7F pass as they are
  };
  for (const auto& c : cases) EXPECT_EQ(shownName(c.name), c.shown) << c.shown;
}

}  // namespace
