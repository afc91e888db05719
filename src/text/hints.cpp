#include "text/hints.h"

#include <cstring>

#include "text/path_parts.h"

using platform::CommandStyle;

namespace {

bool plainForPosix(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("_-./+,:@%=", c));
}

// In single quotes all is literal but a single quote, written as '\''.
std::string posixQuoted(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string posixWord(const std::string& text) {
  bool plain = !text.empty();
  for (unsigned char c : text) plain = plain && plainForPosix(c);
  return plain ? text : posixQuoted(text);
}

bool plainForWindows(const std::string& text) {
  return !text.empty() && text.find_first_of(" \t&|<>^(),;=%") == std::string::npos;
}

// An argument as the program splits its command line: double quotes round
// what would split, a trailing backslash outside them, where it cannot make
// the closing quote a literal one. A Windows name holds no double quote.
std::string windowsWord(const std::string& text) {
  if (plainForWindows(text)) return text;
  std::size_t end = text.size();
  while (end > 0 && endsWithSeparator(text.substr(0, end)) && text[end - 1] == '\\') --end;
  return "\"" + text.substr(0, end) + "\"" + text.substr(end);
}

// "vantor <pattern for the files of folder> [outDir]". The pattern is kept
// from the shell: the program's own expansion leaves folders out.
std::string patternCommand(const std::string& folder, const std::string& outDir, CommandStyle style) {
  const bool windows = style == CommandStyle::windows;
  const bool separated = folder.empty() || endsWithSeparator(folder);
  std::string command = "vantor ";
  if (windows) {
    command += windowsWord(folder) + (separated ? "" : "\\") + "*";
  } else {
    command += posixQuoted(folder + (separated ? "" : "/") + "*");
  }
  return outDir.empty() ? command : command + " " + commandWord(outDir, style);
}

// Every file below folder, converted into outDir: the output folder
// argument counts wherever it stands, so the files found can follow it.
std::string treeCommand(const std::string& folder, const std::string& outDir, CommandStyle style) {
  const std::string out = outDir.empty() ? "" : commandWord(outDir, style) + " ";
  const std::string top = folder.empty() ? "." : folder;
  if (style == CommandStyle::windows) {
    // The prompt's own command: no backslash rule in its quotes.
    const std::string where = plainForWindows(top) ? top : "\"" + top + "\"";
    return "for /r " + where + " %f in (*) do @vantor " + out + "\"%f\"";
  }
  return "find " + posixWord(top) + " -type f -exec vantor " + out + "{} +";
}

}  // namespace

std::string commandWord(const std::string& text, CommandStyle style) {
  return style == CommandStyle::windows ? windowsWord(text) : posixWord(text);
}

std::string outputFolderOnlyHint(const std::string& folder, CommandStyle style) {
  return "vantor: no input given: " + folder + " ends in " + folder.back() +
         ", so it names the output folder; for the files in it: " + patternCommand(folder, "", style);
}

std::string folderInputHint(const std::string& folder, const std::string& outDir, CommandStyle style) {
  return "vantor: " + folder + " is a folder; for the files in it: " + patternCommand(folder, outDir, style) +
         ", for all below it: " + treeCommand(folder, outDir, style);
}

std::string unmatchedPatternHint(const std::string& pattern, const std::string& folder, PatternFound found,
                                 const std::string& outDir, CommandStyle style) {
  const std::string where = " in " + (folder.empty() ? std::string("the current folder") : folder);
  switch (found) {
    case PatternFound::folders:
      return "vantor: " + pattern + " matched only folders" + where +
             "; for the files below it: " + treeCommand(folder, outDir, style);
    case PatternFound::hiddenFiles:
      return "vantor: " + pattern + " matched only " +
             (style == CommandStyle::windows ? "hidden or system files" : "hidden files") + where +
             ", which a pattern leaves out; name them to convert them";
    case PatternFound::nothing: break;
  }
  return "vantor: " + pattern + " matched nothing" + where;
}

namespace {

// The folder as the command line names it, without its last separators.
std::string withoutSeparators(const std::string& folder) {
  std::size_t end = folder.size();
  while (end > 1 && endsWithSeparator(folder.substr(0, end))) --end;
  return folder.substr(0, end);
}

}  // namespace

std::string lastFolderStop(const std::vector<std::string>& typed, CommandStyle style) {
  const std::string separator = style == CommandStyle::windows ? "\\" : "/";
  std::string command = "vantor";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    command += " " + commandWord(i + 1 == typed.size() ? typed[i] + separator : typed[i], style);
  }
  return "vantor: " + typed.back() + " is a folder; to write into it, end it with a " + separator + ": " + command;
}

std::string quotedFolderStop(const std::string& folder) {
  return "vantor: \"" + folder + "\\\" ends in a quote here, since \\\" is a quote; for a folder with blanks write " +
         windowsWord(folder + "\\");
}

std::string missingOutputFolderHint(const std::string& folder, CommandStyle style) {
  const std::string name = withoutSeparators(folder);
  // POSIX mkdir makes one level unless told otherwise; the prompt's makes all.
  const bool nested = style == CommandStyle::posix && name.find('/', 1) != std::string::npos;
  return "vantor: " + folder + " does not exist; make it first (mkdir " + (nested ? "-p " : "") +
         commandWord(name, style) + ") or name another folder";
}

std::string backslashFolderHint(const std::string& argument) {
  return "vantor: " + argument +
         " is a name prefix here, since folders end in /: " + posixWord(argument.substr(0, argument.size() - 1) + "/");
}

std::string notAnOptionHint(const std::string& argument, CommandStyle style) {
  const std::string asFile = (style == CommandStyle::windows ? ".\\" : "./") + argument;
  return "vantor: " + argument + " is no option; vantor takes only --help and --version, and reads " +
         commandWord(asFile, style) + " as a file";
}
