/*
 * Finds the folder's length in one pass over whole characters, keeping the last separator's end.
 */
#include "platform/windows_folder.h"

namespace platform {

std::size_t windowsFolderLength(const std::string& path, LeadByteTest isLead) {
  std::size_t length = path.size() >= 2 && path[1] == ':' ? 2 : 0;  // "C:name" is in C:'s folder
  for (std::size_t i = 0; i < path.size(); i += characterLength(path, i, isLead)) {
    // Replaces the drive's 2 as well: "C:a\b" gives 4.
    if (path[i] == '\\' || path[i] == '/') length = i + 1;
  }
  return length;
}

}  // namespace platform
