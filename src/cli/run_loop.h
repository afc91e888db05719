#pragma once

#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/wildcard.h"
#include "fileio/file.h"

// The program proper: args holds the program name first, then inputs and
// directory arguments (those ending in '\' or '/'; the last one is the output
// directory) in any order. Converts every input in turn and returns the exit
// status; "--help" or "--version" alone is answered instead. When the error
// stream is a terminal it also gets the status line, the summary and hints,
// among them what each of the unmatched patterns found instead of a file.
// Two or more arguments that end in a folder without its separator convert
// nothing and give status 2, the command to type shown from typed (the
// arguments before expansion; empty: as args holds them). Every File is made
// with files: the run's storage, console and bounds.
int runLoop(const std::vector<std::string>& args, const FileContext& files,
            const std::vector<UnmatchedPattern>& unmatched = {}, const std::vector<std::string>& typed = {});

// Entry point from main(): builds the argument list, wildcard arguments
// expanded, and runs it on the process's own streams and files. Running out of memory while the list is built gives
// its message and status 1; any other failure that escapes is reported as
// "Abnormal program termination" with status 3.
int runMain(int argc, char** argv);
