// The C runtime's descriptors, in binary mode, which its streams would reach
// through the same calls: the reasons printed stay the runtime's own.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/file_handle.h"
#include "platform/held_inputs_win32.h"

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
// name can then be moved out of the way and replaced, as on POSIX. kNoFile
// where the file cannot be opened so.
FileHandle openSharedForReading(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kNoFile;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return kNoFile;
  }
  noteHeld(handle);
  return fd;
}

// The runtime's calls take and give an int count.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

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

FileHandle openFile(const std::string& path, std::int64_t& size, int& error) {
  FileHandle fd = openSharedForReading(path);
  // Else the runtime's own open, which gives its reasons (a directory: EACCES).
  if (fd == kNoFile) fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd == kNoFile) {
    error = errno;
    return kNoFile;
  }
  size = regularFileSize(fd);
  return fd;
}

std::size_t readFile(FileHandle file, unsigned char* into, std::size_t n, int& error) {
  error = 0;
  std::size_t got = 0;
  while (got < n) {
    const int part = _read(file, into + got, static_cast<unsigned>(std::min(n - got, kMostPerCall)));
    if (part == 0) break;
    if (part < 0) {
      error = errno != 0 ? errno : EIO;
      break;
    }
    got += static_cast<std::size_t>(part);
  }
  return got;
}

bool writeFile(FileHandle file, const unsigned char* from, std::size_t n, int& error) {
  while (n > 0) {
    const int put = _write(file, from, static_cast<unsigned>(std::min(n, kMostPerCall)));
    if (put <= 0) {
      // A write that takes nothing and says nothing would be tried forever.
      error = put == 0 ? EIO : errno;
      return false;
    }
    from += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// The C runtime has no gathered write: the two parts go one after the other.
bool writeFileGathered(FileHandle file, const unsigned char* first, std::size_t firstN, const unsigned char* second,
                       std::size_t secondN, int& error) {
  return writeFile(file, first, firstN, error) && writeFile(file, second, secondN, error);
}

std::int64_t seekFile(FileHandle file, std::int64_t offset, int whence, int& error) {
  const std::int64_t at = _lseeki64(file, offset, whence);
  if (at < 0) error = errno;
  return at;
}

std::int64_t regularFileSize(FileHandle file) {
  struct _stati64 info;
  if (_fstati64(file, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return info.st_size;
}

bool closeFile(FileHandle file, int& error) {
  if (_close(file) == 0) return true;
  error = errno;
  return false;
}

}  // namespace platform
