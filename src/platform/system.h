// The few things the standard library does not say the same way everywhere.
// One implementation per platform: system_posix.cpp, system_win32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Opens a byte stream like fopen, but refuses a directory on every platform.
// Returns null on failure and sets error to the errno value that explains it.
std::FILE* openFile(const std::string& path, const char* mode, int& error);

// 64-bit seek and tell; the results follow fseek and ftell.
int seekFile(std::FILE* fp, std::int64_t offset, int whence);
std::int64_t tellFile(std::FILE* fp);

// The length of the open file when it is a regular file, found without
// moving its offset; -1 for a pipe, FIFO, terminal or device.
std::int64_t regularFileSize(std::FILE* fp);

// True when the byte starts a double-byte character in the system code page.
bool isLeadByte(unsigned char byte);

}  // namespace platform
