/*
 * Expands the command line in one pass: plain arguments are copied, while wildcard ones are split
 * into folder prefix and name pattern, searched, filtered and appended. Output order follows
 * argument order, then search order; nothing is sorted or deduplicated.
 */
#include "cli/wildcard.h"

#include <utility>

#include "platform/no_space.h"

namespace {

void expandOne(const std::string& pattern, const DirSearch& search, platform::LeadByteTest isLead,
               std::vector<std::string>& out, std::vector<UnmatchedPattern>* unmatched) {
  const std::size_t prefixLength = wildcardPrefixLength(pattern, isLead);
  // The prefix keeps its separator, so prefix + entry.name below needs none added.
  const std::string prefix =
      platform::withSpace(platform::kNoSpaceForArgument, [&] { return pattern.substr(0, prefixLength); });
  const std::vector<platform::DirEntry> entries =
      platform::withSpace(platform::kNoSpaceForArgument, [&] { return search(prefix, pattern.substr(prefixLength)); });

  bool any = false;
  UnmatchedPattern left;
  // Folders outrank hidden files whatever the order: a folder overwrites the finding, a hidden
  // file only replaces nothing. A hidden folder counts as a folder.
  for (const platform::DirEntry& entry : entries) {
    if (entry.directory) {
      left.found = PatternFound::folders;
    } else if (entry.hidden || entry.system) {
      if (left.found == PatternFound::nothing) left.found = PatternFound::hiddenFiles;
    } else {
      platform::appendArgument(out, [&] { return prefix + entry.name; });
      any = true;
    }
  }
  if (any) return;
  platform::appendArgument(out, [&] { return pattern; });
  if (unmatched) {
    // Valid only after the append above: with two texts already in out, the pattern is at index 2.
    left.argument = out.size() - 1;
    platform::withSpace(platform::kNoSpaceForArgument, [&] {
      left.folder = prefix;
      unmatched->push_back(std::move(left));
    });
  }
}

}  // namespace

std::size_t wildcardPrefixLength(const std::string& pattern, platform::LeadByteTest isLead) {
  std::size_t length = 0;
  // Steps by whole characters, since a double-byte character's second byte can equal '\'. "a\b*.c"
  // gives 2.
  for (std::size_t i = 0; i < pattern.size(); i += platform::characterLength(pattern, i, isLead)) {
    const char c = pattern[i];
    if (c == '\\' || c == '/' || c == ':') length = i + 1;
  }
  return length;
}

std::vector<std::string> expandArguments(const std::vector<platform::Argument>& args, const DirSearch& search,
                                         platform::LeadByteTest isLead, std::vector<UnmatchedPattern>* unmatched) {
  std::vector<std::string> out;
  // At least one text for each argument.
  platform::withSpace(platform::kNoSpaceForVector, [&] { out.reserve(args.size()); });
  for (const platform::Argument& arg : args) {
    if (arg.wildcard) {
      expandOne(arg.text, search, isLead, out, unmatched);
    } else {
      platform::appendArgument(out, [&] { return arg.text; });
    }
  }
  return out;
}
