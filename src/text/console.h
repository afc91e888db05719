// Every line the program writes on the console. Each line is written whole
// and flushed, so that the two streams interleave in the order the lines
// happened when they share one pipe or file.
#pragma once

#include <cstdio>
#include <string>

namespace console {

// Standard output: a line (the usage line, a path written, an answer).
void putLine(const std::string& text);
// Standard output: "convert start <input>".
void putStartLine(const std::string& input);

// Error stream: "path: reason", as perror writes it; an empty path gives the
// reason alone.
void reportError(const std::string& path, const char* reason);
void reportError(const std::string& path, int error);

// Error stream: "中断します" ("aborting") in code page 932, as users have
// always seen it, for a run ended by an unexpected failure.
void writeAbortMessage();
// Error stream: text as it stands, written without needing memory.
void writeErrorText(const char* text);

// Where the lines go; the console streams unless a test or the fuzzer
// points them elsewhere.
void setStreams(std::FILE* out, std::FILE* err);

}  // namespace console
