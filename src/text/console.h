// Every line the program writes on the console. Each line is written whole
// and flushed, so that the two streams interleave in the order the lines
// happened when they share one pipe or file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace console {

// Standard output: a line (the usage line, a path written, an answer).
void putLine(const std::string& text);
// Standard output: "convert start <input>".
void putStartLine(const std::string& input);
// True once a line could not be written to standard output. The first such
// failure is reported on the error stream as "stdout: reason"; later ones
// are not, and writing goes on.
bool standardOutputFailed();

// Error stream: "path: reason", as perror writes it; an empty path gives the
// reason alone.
void reportError(const std::string& path, const char* reason);
void reportError(const std::string& path, int error);
// Error stream: a line of text (the summary at the end of a run).
void putErrorLine(const std::string& text);

// Error stream: "中断します" ("aborting") in code page 932, as users have
// always seen it, for a run ended by an unexpected failure.
void writeAbortMessage();
// Error stream: text as it stands, written without needing memory.
void writeErrorText(const char* text);

// The status line: one line on the error stream that is redrawn in place,
// for a terminal only. Every other line on the error stream erases it
// first, and so does a line on standard output when that is a terminal too,
// so that the lines on the terminal read as if it had never been there.
bool errorStreamIsTerminal();
// The bytes a status line may take without wrapping: one less than the
// terminal's width, or 79 when it cannot tell.
std::size_t statusWidth();
// Draws the line over the one shown, padding with blanks what it leaves of it.
void showStatus(const std::string& line);
// Blanks the line shown out and puts the cursor back at its start; nothing
// when none is shown. Needs no memory.
void eraseStatus();

// Where the lines go; the console streams unless a test or the fuzzer
// points them elsewhere.
void setStreams(std::FILE* out, std::FILE* err);

}  // namespace console
