// 64-bit sizes in stat on 32-bit hosts too, as for every file of the run.
#define _FILE_OFFSET_BITS 64

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "platform/posix_portable.h"
#include "platform/system.h"

namespace platform {

bool isDirectory(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return true;
}

bool pathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Linux says where; other systems are told nothing here.
std::string programPath() {
#ifdef __linux__
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::string();
  return std::string(path, static_cast<std::size_t>(length));
#else
  return std::string();
#endif
}

// Only '/' separates here: a '\\' is part of a name.
std::size_t folderLength(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

// Paths here are UTF-8 or single-byte: no byte is the lead of a two-byte pair.
bool isLeadByte(unsigned char) { return false; }

std::string nameKey(const std::string& path) { return path; }

CommandStyle commandStyle() { return CommandStyle::posix; }

}  // namespace platform
