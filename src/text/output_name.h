// How an output is named: its stem (the output folder and the input's base
// name), its index in at least two digits, and the extension, so that output 7
// of songs.bin is songs07.mid and output 100 is songs100.mid.
#pragma once

#include <cstddef>
#include <string>

// The extension of every output.
constexpr const char* kOutputExtension = ".mid";

// The most bytes an index takes: a sign and 19 digits.
constexpr std::size_t kMaxIndexLength = 20;

// Appends index to text as an output's name writes it: "bgm" and 7 give "bgm07".
void appendIndex(std::string& text, long long index);
// stem followed by index as an output's name writes it.
std::string numberedName(const std::string& stem, long long index);

// The index that the rest of name after its first stemLength bytes writes, as
// numberedName writes one (two digits below 100, else no leading zero); -1
// when those bytes are no index so written.
long long indexAfter(const std::string& name, std::size_t stemLength);
