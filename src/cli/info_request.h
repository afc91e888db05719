#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "text/console.h"

// Writes the usage line "usage : vantor seq_file [dir]" on standard output.
void printUsage(Console& console);

// Answers "--help" (the usage line, then what the arguments mean, how outputs
// are named and the exit statuses; "/?" too on Windows) or "--version"
// ("vantor <version>") when it is the only argument after the program name,
// and returns true. Any other
// command line is a conversion: `vantor --help x` converts "--help" and "x".
bool answerInfoRequest(const std::vector<std::string>& args, Console& console);

// Keeps a "/?" that asks for help (on Windows, as the only argument) from
// being expanded as a pattern first.
void keepHelpRequest(std::vector<platform::Argument>& args);

// The help's last line on POSIX, for the program at the path given (empty:
// unknown): "See man vantor for more." where man finds the manual page, the
// prefix of bin/ being one that man searches; "See man -l <page> for more."
// where the page lies beside the program elsewhere (an unpacked archive, a
// prefix in the home folder), exists telling whether a path names a file.
std::string manualPointer(const std::string& program, const std::function<bool(const std::string&)>& exists);
