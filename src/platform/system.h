// The few things the standard library does not say the same way everywhere.
// One implementation per platform: system_posix.cpp, system_win32.cpp.
#pragma once

#include <cstddef>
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

// True when path names a directory (or a link to one).
bool isDirectory(const std::string& path);

// True when anything has that name: a file, a folder, a link (even one to
// nothing) or a device.
bool pathExists(const std::string& path);

// The full path of the running program as the system knows it, links
// resolved; empty when it cannot tell.
std::string programPath();

// How much of path names its folder, separator included, as the system
// reads it ("songs/" of "songs/a.mid"; 0 for a name alone), so that a
// temporary can be made beside the file.
std::size_t folderLength(const std::string& path);

// This process's number, to tell its temporary names from another run's.
unsigned long processId();
// The length of the open file when it is a regular file, found without
// moving its offset; -1 for a pipe, FIFO, terminal or device.
std::int64_t regularFileSize(std::FILE* fp);

// True when the byte starts a double-byte character in the system code page.
bool isLeadByte(unsigned char byte);

// The path as the file system compares names: as it stands on POSIX, in one
// case on Windows, whose file systems ignore case ("BGM00.mid" is "bgm00.mid").
std::string nameKey(const std::string& path);

// How a person types commands here, for the hints that show one: in a POSIX
// shell, or at the Windows command prompt (which also asks for help with "/?").
enum class CommandStyle { posix, windows };
CommandStyle commandStyle();

}  // namespace platform
