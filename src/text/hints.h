// The hints a person at a terminal gets where an argument did something other
// than it was most likely meant to: each one line that says what happened and
// what to type instead, in the way commands are typed on this system.
#pragma once

#include <string>

#include "platform/system.h"

// No input was given, and folder, a directory argument (the last), was taken
// as the output folder.
std::string outputFolderOnlyHint(const std::string& folder,
                                 platform::CommandStyle style = platform::commandStyle());

// The input names a folder: how to convert the files in it, and in the
// whole tree below it, into outDir ("" for the current folder).
std::string folderInputHint(const std::string& folder, const std::string& outDir,
                            platform::CommandStyle style = platform::commandStyle());

// What a pattern found in its folder when it matched no file to convert.
enum class PatternFound { nothing, folders, hiddenFiles };

// The pattern matched no file in folder (its prefix, "" for the current
// folder), which exists.
std::string unmatchedPatternHint(const std::string& pattern, const std::string& folder, PatternFound found,
                                 const std::string& outDir,
                                 platform::CommandStyle style = platform::commandStyle());

// The text as one word of a command: quoted where the shell would split it or
// read a character of it as its own.
std::string commandWord(const std::string& text, platform::CommandStyle style);
