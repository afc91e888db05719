#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/held_inputs_win32.h"
#include "platform/interrupt.h"
#include "platform/output_folder.h"
#include "platform/random.h"

namespace platform {

namespace {

// The C runtime's errno for the system errors that creating and renaming
// files meet, so that they read as its other reasons do: a name too long is
// "No such file or directory", as when an input's is.
int errnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_NAME: return EINVAL;
    default: return EACCES;  // access denied, sharing and lock violations, write protection
  }
}

bool readOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// A move refused while another process has the file open (a run beside
// this one, a virus scanner, an indexer) is tried again, for about a second.
bool heldElsewhere(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}
constexpr int kMoveTries = 20;
constexpr DWORD kMovePause = 50;  // milliseconds

// True when Windows takes path for a file: under MAX_PATH characters both as
// given and once made whole from the current folder. Where it does not, the
// error a name too long gets is set.
bool withinPathLimit(const std::string& path, int& error) {
  wchar_t given[MAX_PATH];
  wchar_t whole[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, given, MAX_PATH) != 0) {
    const DWORD length = GetFullPathNameW(given, MAX_PATH, whole, nullptr);
    if (length != 0 && length < MAX_PATH) return true;
  }
  error = errnoFor(ERROR_FILENAME_EXCED_RANGE);
  return false;
}

// True when the file that has path (a link not followed) is one this run
// holds open as an input.
bool pathHeldAsInput(const std::string& path) {
  // Its attributes alone, which no other process's sharing refuses.
  const HANDLE handle =
      CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION file;
  const bool known = GetFileInformationByHandle(handle, &file) != 0;
  // Closed first: the number of its handle may be one an input had.
  CloseHandle(handle);
  return known && heldAsInput(file);
}

// A name beside the temporary for a file moved out of an output's way: the
// temporary's own with the 8 characters before its extension made random,
// so that it is as long (within the path limit the temporary was checked
// against) and of the pattern README gives for what a run can leave. Empty
// where the temporary's name has no such part.
std::string besideTemporary(const std::string& temporary, std::size_t folderLength) {
  const std::size_t dot = temporary.rfind('.');
  if (dot == std::string::npos || dot < folderLength + 8) return std::string();
  std::string beside = temporary;
  static const char kHex[] = "0123456789abcdef";
  std::uint32_t random = randomNumber();
  for (std::size_t at = dot; at-- > dot - 8; random >>= 4) beside[at] = kHex[random & 0xF];
  return beside;
}
constexpr int kAsideTries = 16;

// Moves the temporary onto path, whose file is another name of an input this
// run holds (a hard link). Windows refuses a move onto a file open anywhere
// (unless it renames by POSIX rules), but renames a file whose every handle
// shares deletion, as the run's input handles do: so the name at path is
// moved aside, the temporary moved onto path, and the name aside removed (at
// once, or once the input is closed). Called inside the move's guard, so
// that an interruption never meets it in the middle. A run ended outright
// between the steps leaves another name of the input, which keeps its own,
// and the complete temporary, both of README's pattern: no data is lost.
// Returns 0 when done, else the error of the step that failed, the name then
// back at path (or, where a file took path meanwhile, removed).
DWORD replaceHeldInput(const std::string& temporary, std::size_t folderLength, const std::string& path) {
  std::string aside;
  for (int tries = 1;; ++tries) {
    aside = besideTemporary(temporary, folderLength);
    if (aside.empty()) return ERROR_ACCESS_DENIED;
    if (MoveFileExA(path.c_str(), aside.c_str(), 0) != 0) break;
    const DWORD failure = GetLastError();
    if ((failure != ERROR_ALREADY_EXISTS && failure != ERROR_FILE_EXISTS) || tries == kAsideTries) return failure;
  }
  if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    const DWORD failure = GetLastError();
    // Where it cannot go back (a file took path meanwhile), the name aside
    // goes: the input keeps the bytes under its own.
    if (MoveFileExA(aside.c_str(), path.c_str(), 0) == 0) DeleteFileA(aside.c_str());
    return failure;
  }
  DeleteFileA(aside.c_str());
  return 0;
}

}  // namespace

OutputFolder::~OutputFolder() { removeTemporary(); }

bool OutputFolder::open(const std::string& path, int&) {
  path_ = path;
  return true;
}

// Nothing is held: the folder is reached by its path each time.
bool OutputFolder::reopen(int&) { return false; }

bool OutputFolder::look(const std::string& name, NameInFolder& found, int& error) const {
  found = NameInFolder();
  const std::string path = path_ + name;
  if (!withinPathLimit(path, error)) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // A read-only file is not replaced, as Windows' own copy refuses: what the
  // C runtime says for a directory opened as a file, and for such a file.
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
    error = EACCES;
    return false;
  }
  found.taken = true;
  found.regular = true;
  return true;
}

// Windows has no file without a name: outputs take a temporary one.
FileHandle OutputFolder::createUnnamed(const NameInFolder&, int& error) {
  error = EOPNOTSUPP;
  return kNoFile;
}

bool OutputFolder::name(FileHandle, const std::string&, int& error) {
  error = EOPNOTSUPP;
  return false;
}

bool OutputFolder::remove(const std::string& name) { return DeleteFileA((path_ + name).c_str()) != 0; }

// The temporary is held by its whole path, so that removing it takes no memory.
FileHandle OutputFolder::createTemporary(const std::string& name, const NameInFolder&, int& error) {
  temporary_ = path_ + name;  // its memory taken before the file exists
  if (!withinPathLimit(temporary_, error)) {
    temporary_.clear();
    return kNoFile;
  }
  const TemporaryGuard guard;
  // Shared for deletion, so that an interrupted run can remove it while it is open.
  const HANDLE handle = CreateFileA(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = errnoFor(GetLastError());
    temporary_.clear();
    return kNoFile;
  }
  watch();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    error = errno;
    CloseHandle(handle);
    dropTemporary();
    return kNoFile;
  }
  return fd;
}

bool OutputFolder::linkTemporary(FileHandle, const std::string&, int& error) {
  error = EOPNOTSUPP;
  return false;
}

bool OutputFolder::moveTemporary(const std::string& to, int& error) {
  const std::string path = path_ + to;
  for (int tries = 1;; ++tries) {
    {
      const TemporaryGuard guard;  // let go while it waits, so that Ctrl-C is not held up
      // Looked at again: made read-only since the output was opened.
      if (readOnly(path)) {
        error = EACCES;
        return false;
      }
      if (MoveFileExA(temporary_.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        letGo();
        return true;
      }
      DWORD failure = GetLastError();
      // Refused because this run holds the file there, under another of its
      // names, as an input: waiting would not help.
      if (heldElsewhere(failure) && pathHeldAsInput(path)) {
        failure = replaceHeldInput(temporary_, path_.size(), path);
        if (failure == 0) {
          letGo();
          return true;
        }
      }
      if (!heldElsewhere(failure) || tries == kMoveTries) {
        error = errnoFor(failure);
        return false;
      }
    }
    Sleep(kMovePause);
  }
}

bool OutputFolder::removeNow(const char* path) const { return DeleteFileA(path) != 0; }

}  // namespace platform
