#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>

#include "platform/system.h"
#include "platform/windows_folder.h"

// The console streams need nothing here: the C runtime opens them in text
// mode, so every "\n" reaches the console as CR LF, and strerror gives the
// runtime's own texts ("Permission denied").

namespace platform {

namespace {

// An input opened as the runtime opens it for reading, but shared for
// deletion too: an output that replaces another name of the same file (a
// hard link) is then moved onto it, as on POSIX. Null where the file cannot
// be opened so.
std::FILE* openSharedForReading(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* fp = _fdopen(fd, "rb");
  if (!fp) _close(fd);
  return fp;
}

}  // namespace

std::FILE* openFile(const std::string& path, const char* mode, int& error) {
  std::FILE* fp = mode[0] == 'r' ? openSharedForReading(path) : nullptr;
  // Else the runtime's own open, which gives its reasons (a directory: EACCES).
  if (!fp) fp = std::fopen(path.c_str(), mode);
  if (!fp) error = errno;
  return fp;
}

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

int seekFile(std::FILE* fp, std::int64_t offset, int whence) { return _fseeki64(fp, offset, whence); }

std::int64_t tellFile(std::FILE* fp) { return _ftelli64(fp); }

std::int64_t regularFileSize(std::FILE* fp) {
  struct _stati64 info;
  if (_fstati64(_fileno(fp), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return info.st_size;
}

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
