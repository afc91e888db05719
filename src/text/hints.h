// The hints a person at a terminal gets where an argument did something other
// than it was most likely meant to: each one line that says what happened and
// what to type instead, in the way commands are typed on this system.
#pragma once

#include <string>
#include <vector>

#include "platform/system.h"

// No input was given, and folder, a directory argument (the last), was taken
// as the output folder.
std::string outputFolderOnlyHint(const std::string& folder, platform::CommandStyle style = platform::commandStyle());

// The input names a folder: how to convert the files in it, and in the
// whole tree below it, into outDir ("" for the current folder).
std::string folderInputHint(const std::string& folder, const std::string& outDir,
                            platform::CommandStyle style = platform::commandStyle());

// What a pattern found in its folder when it matched no file to convert.
enum class PatternFound { nothing, folders, hiddenFiles };

// The pattern matched no file in folder (its prefix, "" for the current
// folder), which exists.
std::string unmatchedPatternHint(const std::string& pattern, const std::string& folder, PatternFound found,
                                 const std::string& outDir, platform::CommandStyle style = platform::commandStyle());

// The text as one word of a command: quoted where the shell would split it or
// read a character of it as its own.
std::string commandWord(const std::string& text, platform::CommandStyle style);

// The last of the arguments (typed, in the order typed, folder the last)
// names a folder but lacks the separator that makes it the output folder:
// the command that writes into it.
std::string lastFolderStop(const std::vector<std::string>& typed,
                           platform::CommandStyle style = platform::commandStyle());

// On Windows the last argument was typed "folder\", whose \" the command
// line reads as a quote: what to type for the folder instead.
std::string quotedFolderStop(const std::string& folder);

// The output folder, as the output folder argument names it (up to its last
// separator), does not exist.
std::string missingOutputFolderHint(const std::string& folder, platform::CommandStyle style = platform::commandStyle());

// On POSIX, where only '/' separates, a directory argument that is an
// existing folder's name with a '\' after it.
std::string backslashFolderHint(const std::string& argument);

// An input that starts with '-' and names no file was most likely meant as
// an option.
std::string notAnOptionHint(const std::string& argument, platform::CommandStyle style = platform::commandStyle());
