// Every line the program writes on the console. Each line is written whole
// and flushed, so that the two streams interleave in the order the lines
// happened when they share one pipe or file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The two streams a run writes its lines to: the process's standard output
// and error stream, made at the top of the run and handed to what writes, or
// files of a test's own.
class Console {
 public:
  Console(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Standard output: a line (the usage line, a path written, an answer).
  void putLine(const std::string& text);
  // Standard output: "convert start <input>". An input read whole already
  // is converted in moments, so its line may wait (Flush::withNextLine) to go
  // out with the next line on either stream, the status line, or
  // releaseStartLine() at the input's end: one write for the line and the
  // paths written after it.
  enum class Flush { now, withNextLine };
  void putStartLine(const std::string& input, Flush flush = Flush::now);
  // Writes out a start line that still waits.
  void releaseStartLine();
  // True once a line could not be written to standard output. The first such
  // failure is reported on the error stream as "stdout: reason"; later ones
  // are not, and writing goes on.
  bool standardOutputFailed() const { return outFailed_; }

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
  bool errorStreamIsTerminal() const;
  // The bytes a status line may take without wrapping: one less than the
  // terminal's width, or 79 when it cannot tell.
  std::size_t statusWidth() const;
  // Draws the line over the one shown, padding with blanks what it leaves of it.
  void showStatus(const std::string& line);
  // Blanks the line shown out and puts the cursor back at its start; nothing
  // when none is shown. Needs no memory.
  void eraseStatus();

 private:
  void startOutLine();
  // Writes start, text and the line's end; finishOutLine() flushes it.
  void writeOutLine(const char* start, std::size_t startLength, const std::string& text);
  void finishOutLine();
  void noteOutFailure();

  std::FILE* const out_;
  std::FILE* const err_;
  bool outFailed_ = false;
  bool startLineWaits_ = false;  // a start line is in the standard output's buffer, not yet written
  std::size_t statusShown_ = 0;  // bytes of the status line on the error stream; 0: none
  int outIsTerminal_ = -1;       // whether standard output shows on a terminal too; -1: not asked yet
  std::string line_;             // room for a start line, kept for the next
};
