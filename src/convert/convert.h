#pragma once

#include <string>

class File;

// Scans input for every "pQES" sequence signature and writes each sequence
// as a Standard MIDI File named outDir + base name + two-digit index + ".mid".
// Prints "convert start <input>" and one line per file written. A failed
// File operation throws EMyException; an output that could not be completed
// is removed before the exception leaves. Outputs get the input's buffer size.
void convert(File& input, std::string outDir);

// Writes text and a line end on standard output, and flushes.
void putLine(const std::string& text);
