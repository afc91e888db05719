// Listing the files a wildcard pattern matches. One implementation per
// platform: dir_search_posix.cpp, dir_search_win32.cpp.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One entry a search reports.
struct DirEntry {
  std::string name;  // the entry's own name, without its folder
  bool directory = false;
  bool hidden = false;
  bool system = false;
};

// The entries of folder (a literal prefix such as "", "songs/" or "C:")
// whose names match namePattern, in which '*' and '?' are the wildcards, in
// the order the system reports them. Empty when nothing matches or the search
// cannot start.
std::vector<DirEntry> searchDirectory(const std::string& folder, const std::string& namePattern);

}  // namespace platform
