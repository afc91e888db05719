#include <windows.h>

#include "platform/system.h"
#include "platform/windows_folder.h"

// The console streams need nothing here: the C runtime opens them in text
// mode, so every "\n" reaches the console as CR LF, and strerror gives the
// runtime's own texts ("Permission denied").

namespace platform {

bool isDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return true;
}

bool pathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// However long it is.
std::string programPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::size_t folderLength(const std::string& path) { return windowsFolderLength(path, isLeadByte); }

unsigned long processId() { return GetCurrentProcessId(); }

// Paths arrive in the ANSI code page, which may be double-byte (932 and others).
bool isLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

// CharUpperBuffA knows the ANSI code page: it leaves the second byte of a
// double-byte character be, though it may look like a letter.
std::string nameKey(const std::string& path) {
  std::string key = path;
  if (!key.empty()) CharUpperBuffA(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

CommandStyle commandStyle() { return CommandStyle::windows; }

}  // namespace platform
