#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <mutex>

#include "platform/held_inputs_win32.h"
#include "platform/system.h"
#include "platform/windows_folder.h"

// The console streams need nothing here: the C runtime opens them in text
// mode, so every "\n" reaches the console as CR LF, and strerror gives the
// runtime's own texts ("Permission denied").

namespace platform {

namespace {

// The inputs opened last, by handle and by the file each stood for then: a
// run reads one input at a time, so these are more than it holds at once. A
// handle closed since may have its number given again to another of this
// process, so one counts only while it still stands for its file.
struct HeldInput {
  HANDLE handle = nullptr;
  BY_HANDLE_FILE_INFORMATION file = {};
};
constexpr int kHeldInputs = 8;
std::mutex heldLock;
HeldInput heldInputs[kHeldInputs];
int nextHeld = 0;

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

void noteHeld(HANDLE handle) {
  HeldInput input;
  if (!GetFileInformationByHandle(handle, &input.file)) return;
  input.handle = handle;
  const std::lock_guard<std::mutex> hold(heldLock);
  heldInputs[nextHeld] = input;
  nextHeld = (nextHeld + 1) % kHeldInputs;
}

// An input opened as the runtime opens it for reading, but shared for
// deletion too: another name of the same file (a hard link) at an output's
// name can then be moved out of the way and replaced, as on POSIX. Null
// where the file cannot be opened so.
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
  if (!fp) {
    _close(fd);
    return nullptr;
  }
  noteHeld(handle);
  return fp;
}

}  // namespace

bool heldAsInput(const BY_HANDLE_FILE_INFORMATION& file) {
  const std::lock_guard<std::mutex> hold(heldLock);
  for (const HeldInput& input : heldInputs) {
    BY_HANDLE_FILE_INFORMATION now;
    if (input.handle && sameFile(input.file, file) && GetFileInformationByHandle(input.handle, &now) &&
        sameFile(now, file)) {
      return true;
    }
  }
  return false;
}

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
