/*
 * Compares the arguments with what is on disk and returns a message, a folder or a flag, leaving
 * the printing to the caller. The run loop asks stopBeforeConverting before it opens an input; the
 * other checks choose hints after a failure or at the end. An empty string means nothing to
 * report.
 */
#include "cli/argument_checks.h"

#include "platform/system.h"
#include "text/hints.h"
#include "text/path_parts.h"

using platform::CommandStyle;

std::string stopBeforeConverting(const std::vector<std::string>& args, const std::vector<std::string>& typed) {
  if (args.size() < 3) return std::string();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (endsWithSeparator(args[i])) return std::string();
  }
  const std::string& last = args.back();
  if (platform::isDirectory(last)) {
    // A pattern never ends in a folder: its expansion leaves folders out.
    if (!typed.empty() && typed.back() == last) return lastFolderStop(typed);
    // Without a pattern typed is empty, and args minus the program name holds the same texts.
    return lastFolderStop(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (platform::commandStyle() == CommandStyle::windows && last.size() > 1 && last.back() == '"' &&
      !platform::pathExists(last)) {
    // "my dir\" arrives as my dir with a quote after it; without that quote it names the folder.
    const std::string folder = last.substr(0, last.size() - 1);
    if (platform::isDirectory(folder)) return quotedFolderStop(folder);
  }
  return std::string();
}

bool looksLikeAnOption(const std::string& input) {
  return !input.empty() && input[0] == '-' && input != "--help" && input != "--version" && !platform::pathExists(input);
}

std::string missingOutputFolder(const std::string& outDir) {
  const std::size_t length = platform::folderLength(outDir);
  if (length == 0) return std::string();
  const std::string folder = outDir.substr(0, length);
  // "out//" is tested as "out", while the size check keeps "/" from becoming empty.
  std::string name = folder;
  while (name.size() > 1 && endsWithSeparator(name)) name.pop_back();
  return platform::pathExists(name) ? std::string() : folder;
}

std::string backslashForSlash(const std::vector<std::string>& args) {
  if (platform::commandStyle() != CommandStyle::posix) return std::string();
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && arg.back() == '\\' && platform::isDirectory(arg.substr(0, arg.size() - 1))) return arg;
  }
  return std::string();
}
