#pragma once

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
void keepHelpRequest(std::vector<Argument>& args);
