#pragma once

#include <string>

class File;
class Progress;

// Scans input for every "pQES" sequence signature and writes each sequence (each entry of a pack of them)
// as a Standard MIDI File named outDir + base name + two-digit index + ".mid",
// in the input's storage and with its buffer size. Prints "convert start
// <input>" and one line per file written. A failed File operation throws
// EMyException; an output that could not be completed is removed before the
// exception leaves. A track too long for a MIDI file fails its output alone:
// it is reported and removed, progress counts it, the rest of its sequence
// is dropped and the conversion goes on. Tells progress how far it has come after each buffer
// load and each output completed; without one, nobody is told.
void convert(File& input, const std::string& outDir, Progress& progress);
void convert(File& input, const std::string& outDir);
