// What the command line most likely meant where it says something else: a
// stop before anything is converted, and the hints a person at a terminal
// gets after the run.
#pragma once

#include <string>
#include <vector>

// The message that stops the run before anything is converted, or "" when
// the run goes on. args holds the program name first, then the arguments,
// patterns expanded; typed the arguments as typed, without the program name.
// Two or more arguments, none of them a directory argument, whose last names
// a folder: it was meant as the output folder but lacks its separator. On
// Windows also a last argument that ends in a quote where a folder's name
// would end in "\" (the command line reads \" as a quote).
std::string stopBeforeConverting(const std::vector<std::string>& args, const std::vector<std::string>& typed);

// After the reason line of input, which failed: whether it was most likely
// meant as an option (it starts with '-' and names nothing).
bool looksLikeAnOption(const std::string& input);

// After the run, when outputs failed: the folder outDir writes into, when it
// does not exist; "" when it does, or outDir names the current folder.
std::string missingOutputFolder(const std::string& outDir);

// On POSIX: the first directory argument of args that is a folder's name
// with a '\' after it, where only '/' separates; "" when there is none.
std::string backslashForSlash(const std::vector<std::string>& args);
