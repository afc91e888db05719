#include <glob.h>

#include <new>
#include <utility>

#include "platform/dir_search.h"

namespace platform {

namespace {

// glob's own pattern characters made literal, so that only '*' and '?' of the
// name pattern are wildcards, as on Windows. Brackets work under GLOB_NOESCAPE,
// where a backslash is a plain path character.
std::string literal(const std::string& text, bool keepWildcards) {
  std::string out;
  for (char c : text) {
    const bool wildcard = c == '*' || c == '?';
    if (c == '[' || (wildcard && !keepWildcards)) {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// Frees the glob result however the search is left.
class GlobResult {
 public:
  GlobResult() = default;
  ~GlobResult() { globfree(&result_); }
  GlobResult(const GlobResult&) = delete;
  GlobResult& operator=(const GlobResult&) = delete;
  glob_t* get() { return &result_; }

 private:
  glob_t result_{};
};

}  // namespace

std::vector<DirEntry> searchDirectory(const std::string& folder, const std::string& namePattern) {
  std::vector<DirEntry> entries;
  GlobResult found;
  // GLOB_MARK ends each directory with '/', which tells them apart without a stat.
  const std::string pattern = literal(folder, false) + literal(namePattern, true);
  const int status = glob(pattern.c_str(), GLOB_NOESCAPE | GLOB_MARK, nullptr, found.get());
  if (status == GLOB_NOSPACE) throw std::bad_alloc();
  if (status != 0) return entries;

  // The folder may end in '\' or ':', which are name characters here: what
  // follows its last '/' starts every matched name and is not part of it.
  const std::size_t slash = folder.rfind('/');
  const std::size_t folderTail = folder.size() - (slash == std::string::npos ? 0 : slash + 1);
  for (std::size_t i = 0; i < found.get()->gl_pathc; ++i) {
    std::string path = found.get()->gl_pathv[i];
    DirEntry entry;
    entry.directory = !path.empty() && path.back() == '/';
    if (entry.directory) path.pop_back();
    entry.name = path.substr(path.rfind('/') + 1).substr(folderTail);
    entry.hidden = !entry.name.empty() && entry.name[0] == '.';
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace platform
