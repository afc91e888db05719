#include "platform/system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>

#include "platform/windows_folder.h"

// The console streams need nothing here: the C runtime opens them in text
// mode, so every "\n" reaches the console as CR LF, and strerror gives the
// runtime's own texts ("Permission denied").

namespace platform {

std::FILE* openFile(const std::string& path, const char* mode, int& error) {
  // The runtime already refuses a directory, with EACCES.
  std::FILE* fp = std::fopen(path.c_str(), mode);
  if (!fp) error = errno;
  return fp;
}

namespace {

// The C runtime's errno for the system errors that creating and renaming
// files meet, so that they read as its other reasons do.
int errnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_NAME:
      return EINVAL;
    default:
      return EACCES;  // access denied, sharing and lock violations, write protection
  }
}

}  // namespace

std::FILE* createNewFile(const std::string& path, int& error) {
  // Shared for deletion, so that an interrupted run can remove it while it is open.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = errnoFor(GetLastError());
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    error = errno;
    CloseHandle(handle);
    DeleteFileA(path.c_str());
    return nullptr;
  }
  std::FILE* fp = _fdopen(fd, "wb");
  if (!fp) {
    error = errno;
    _close(fd);
    DeleteFileA(path.c_str());
  }
  return fp;
}

// Windows has no file without a name: outputs take a temporary one.
std::FILE* createUnnamedFile(const std::string&, int& error) {
  error = EOPNOTSUPP;
  return nullptr;
}

bool nameFile(std::FILE*, const std::string&, int& error) {
  error = EOPNOTSUPP;
  return false;
}

bool isDirectory(const std::string& path, int& error) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  error = EACCES;  // as the C runtime says for a directory opened as a file
  return true;
}

bool replaceFile(const std::string& from, const std::string& to, int& error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  error = errnoFor(GetLastError());
  return false;
}

std::size_t folderLength(const std::string& path) { return windowsFolderLength(path, isLeadByte); }

unsigned long processId() { return GetCurrentProcessId(); }

int seekFile(std::FILE* fp, std::int64_t offset, int whence) {
  return _fseeki64(fp, offset, whence);
}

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
