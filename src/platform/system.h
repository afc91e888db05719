// The few things the standard library does not say the same way everywhere.
// One implementation per platform: system_posix.cpp, system_win32.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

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
