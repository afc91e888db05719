// Replacing each wildcard argument by the names of the files it matches.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/dbcs.h"
#include "platform/dir_search.h"
#include "platform/system.h"
#include "text/hints.h"

// Lists the entries of a folder that match a name pattern (platform::searchDirectory).
using DirSearch =
    std::function<std::vector<platform::DirEntry>(const std::string& folder, const std::string& namePattern)>;

// Where the name part of a pattern starts: after its last '\', '/' or ':'
// that is a character of its own; 0 when it has none.
std::size_t wildcardPrefixLength(const std::string& pattern, platform::LeadByteTest isLead = platform::isLeadByte);

// A pattern passed on as it stands, for want of a file it matched.
struct UnmatchedPattern {
  std::size_t argument = 0;  // where it stands in the expanded list
  std::string folder;        // its prefix: the folder searched
  PatternFound found = PatternFound::nothing;
};

// The argument texts in order, each wildcard argument replaced where it
// stands by its prefix plus the name of each file search reports for it, in
// the order reported, leaving out directories, hidden and system files; by
// the argument itself when none is left, which unmatched, when given, then
// lists. Throws ENoSpace when memory runs out.
std::vector<std::string> expandArguments(const std::vector<platform::Argument>& args, const DirSearch& search,
                                         platform::LeadByteTest isLead = platform::isLeadByte,
                                         std::vector<UnmatchedPattern>* unmatched = nullptr);
