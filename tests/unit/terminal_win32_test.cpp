// The width of a Windows console as the status line takes it: the columns
// its window shows. Under Wine a program has a console when it is started
// from a terminal, as the test windows.console_width starts this one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/terminal.h"

namespace {

TEST(WindowsConsoleTest, TheWidthIsTheColumnsTheWindowShows) {
  const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console: started from no terminal";
  std::FILE* stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(console), _O_WRONLY), "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(platform::isTerminal(stream));
  // A buffer wider than any window here, so that each width is the window's.
  ASSERT_TRUE(SetConsoleScreenBufferSize(console, COORD{200, 300}));
  for (SHORT columns : {SHORT{1}, SHORT{40}, SHORT{80}, SHORT{132}}) {
    const SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1), 24};
    if (!SetConsoleWindowInfo(console, TRUE, &window)) {
      ADD_FAILURE() << "the console takes no window " << columns << " columns wide";
      continue;
    }
    EXPECT_EQ(platform::terminalColumns(stream), columns);
  }
  std::fclose(stream);
}

}  // namespace
