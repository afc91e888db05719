// The inputs this run holds open, known on Windows, whose move of an output
// onto a file that is open anywhere is refused: a file at an output's name
// that is another name of one of them (a hard link) is then moved out of the
// way first. Kept by file_handle_win32.cpp, which opens them.
#pragma once

#include <windows.h>

namespace platform {

// True when file, as GetFileInformationByHandle tells it, is one that an
// input this process has open also is.
bool heldAsInput(const BY_HANDLE_FILE_INFORMATION& file);

}  // namespace platform
