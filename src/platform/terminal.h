// Whether a console stream is a terminal a person watches, and how wide it is.
// One implementation per platform: terminal_posix.cpp, terminal_win32.cpp.
#pragma once

#include <cstdio>

namespace platform {

// True when the stream is a terminal (on Windows, a console), not a file,
// pipe or device.
bool isTerminal(std::FILE* stream);

// The terminal's width in columns; 0 when it cannot tell.
int terminalColumns(std::FILE* stream);

}  // namespace platform
