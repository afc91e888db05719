#include "text/console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace {

void finishLine(std::FILE* stream) {
  std::fputs("\n", stream);
  std::fflush(stream);
}

void putBlanks(std::FILE* stream, std::size_t n) {
  static const char kBlanks[] = "                                                                ";
  while (n > 0) {
    const std::size_t part = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
    std::fwrite(kBlanks, 1, part, stream);
    n -= part;
  }
}

}  // namespace

// A line on standard output shares the screen with the status line only
// when it goes to a terminal too; written to a file, it leaves the line be.
void Console::startOutLine() {
  if (statusShown_ != 0) {
    if (outIsTerminal_ < 0) outIsTerminal_ = platform::isTerminal(out_);
    if (outIsTerminal_) eraseStatus();
  }
  errno = 0;
}

// A line of two pieces goes to the stream in one call: stdio's work is per
// call more than per byte.
void Console::writeOutLine(const char* start, std::size_t startLength, const std::string& text) {
  const std::size_t textLength = std::strlen(text.c_str());  // up to a NUL, as fputs takes it
  const std::size_t length = startLength + textLength + 1;
  if (line_.size() < length) line_.resize(length);
  char* const line = &line_[0];
  std::memcpy(line, start, startLength);
  std::memcpy(line + startLength, text.data(), textLength);
  line[length - 1] = '\n';
  std::fwrite(line, 1, length, out_);
}

void Console::finishOutLine() {
  std::fflush(out_);
  startLineWaits_ = false;
  noteOutFailure();
}

// The stream's error flag stays set, so a failure in any part of the line,
// or of an earlier one, shows here.
void Console::noteOutFailure() {
  if (std::ferror(out_) && !outFailed_) {
    outFailed_ = true;
    reportError("stdout", errno != 0 ? errno : EIO);
  }
}

void Console::putLine(const std::string& text) {
  startOutLine();
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  finishOutLine();
}

void Console::putStartLine(const std::string& input, Flush flush) {
  startOutLine();
  static const char kStart[] = "convert start ";
  writeOutLine(kStart, sizeof kStart - 1, input);
  if (flush == Flush::now) return finishOutLine();
  // A failure to buffer it is told now, while errno still explains it.
  startLineWaits_ = !std::ferror(out_);
  noteOutFailure();
}

void Console::releaseStartLine() {
  if (!startLineWaits_) return;
  startLineWaits_ = false;
  errno = 0;
  std::fflush(out_);
  noteOutFailure();
}

void Console::reportError(const std::string& path, const char* reason) {
  releaseStartLine();
  eraseStatus();
  if (!path.empty()) {
    std::fputs(path.c_str(), err_);
    std::fputs(": ", err_);
  }
  std::fputs(reason, err_);
  finishLine(err_);
}

void Console::reportError(const std::string& path, int error) { reportError(path, std::strerror(error)); }

void Console::putErrorLine(const std::string& text) { reportError("", text.c_str()); }

void Console::writeAbortMessage() { writeErrorText("\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB7\n"); }

void Console::writeErrorText(const char* text) {
  releaseStartLine();
  eraseStatus();
  std::fputs(text, err_);
  std::fflush(err_);
}

bool Console::errorStreamIsTerminal() const { return platform::isTerminal(err_); }

std::size_t Console::statusWidth() const {
  const int columns = platform::terminalColumns(err_);
  return columns > 0 ? static_cast<std::size_t>(columns - 1) : 79;
}

void Console::showStatus(const std::string& line) {
  releaseStartLine();
  if (line.empty()) return eraseStatus();
  std::string drawn = "\r" + line;
  if (line.size() < statusShown_) drawn.append(statusShown_ - line.size(), ' ');
  // Drawn whole before an interruption may erase it.
  const platform::StatusGuard guard;
  std::fputs(drawn.c_str(), err_);
  std::fflush(err_);
  statusShown_ = line.size();
  // The "^C" a terminal echoes after the line goes with it, within the width.
  const std::size_t echoed = 2;
  platform::noteStatusShown(err_, std::max(statusShown_, std::min(statusShown_ + echoed, statusWidth())));
}

void Console::eraseStatus() {
  if (statusShown_ == 0) return;
  const platform::StatusGuard guard;
  std::fputs("\r", err_);
  putBlanks(err_, statusShown_);
  std::fputs("\r", err_);
  std::fflush(err_);
  statusShown_ = 0;
  platform::noteStatusShown(err_, 0);
}
