/*
 * Runs one wildcard search and turns each match into a DirEntry, while a guard object owns the
 * search handle and closes it even when building an entry throws.
 */
#include <windows.h>

#include <utility>

#include "platform/dir_search.h"

namespace platform {

namespace {

// Closes the search however it is left.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  // A copy would close the same handle a second time.
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

std::vector<DirEntry> searchDirectory(const std::string& folder, const std::string& namePattern) {
  std::vector<DirEntry> entries;
  WIN32_FIND_DATAA data;
  const FindHandle search(FindFirstFileA((folder + namePattern).c_str(), &data));
  if (search.get() == INVALID_HANDLE_VALUE) return entries;
  // FindFirstFileA has already filled data with the first match, so an entry is taken before the
  // next one is asked for.
  do {
    DirEntry entry;
    // A pattern such as * also matches . and .., which arrive here as directories.
    entry.name = data.cFileName;
    entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    entry.system = (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    entries.push_back(std::move(entry));
  } while (FindNextFileA(search.get(), &data));
  return entries;
}

}  // namespace platform
