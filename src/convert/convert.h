#pragma once

#include <string>

class File;

// Scans input for every "pQES" sequence signature and writes each sequence
// as a Standard MIDI File named outDir + base name + two-digit index + ".mid",
// in the input's storage and with its buffer size. Prints "convert start
// <input>" and one line per file written. A failed File operation throws
// EMyException; an output that could not be completed is removed before the
// exception leaves.
void convert(File& input, std::string outDir);
