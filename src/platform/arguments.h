// Where the program's arguments come from. One implementation per platform:
// arguments_posix.cpp, arguments_win32.cpp.
#pragma once

#include <vector>

#include "platform/command_line.h"

namespace platform {

// The argument list before wildcard expansion, the program's path first and
// never a pattern. POSIX: argv as the shell split it, every argument that
// holds '*' or '?' a pattern. Windows: the program's own command line, split
// by splitCommandLine in the system code page; argc and argv are not used.
// Throws ENoSpace when memory runs out.
std::vector<Argument> commandLineArguments(int argc, char** argv);

}  // namespace platform
