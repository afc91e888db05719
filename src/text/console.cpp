#include "text/console.h"

#include <cerrno>
#include <cstring>

#include "platform/terminal.h"

namespace console {

namespace {

std::FILE* outStream = nullptr;  // null: stdout
std::FILE* errStream = nullptr;  // null: stderr
bool outFailed = false;
std::size_t statusShown = 0;  // bytes of the status line on the error stream; 0: none
int outIsTerminal = -1;       // whether standard output shows on a terminal too; -1: not asked yet

std::FILE* out() { return outStream ? outStream : stdout; }
std::FILE* err() { return errStream ? errStream : stderr; }

void finishLine(std::FILE* stream) {
  std::fputs("\n", stream);
  std::fflush(stream);
}

// A line on standard output shares the screen with the status line only
// when it goes to a terminal too; written to a file, it leaves the line be.
void startOutLine() {
  if (statusShown != 0) {
    if (outIsTerminal < 0) outIsTerminal = platform::isTerminal(out());
    if (outIsTerminal) eraseStatus();
  }
  errno = 0;
}

void finishOutLine() {
  finishLine(out());
  // The stream's error flag stays set, so a failure in any part of the line,
  // or of an earlier one, shows here.
  if (std::ferror(out()) && !outFailed) {
    outFailed = true;
    reportError("stdout", errno != 0 ? errno : EIO);
  }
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

void putLine(const std::string& text) {
  startOutLine();
  std::fputs(text.c_str(), out());
  finishOutLine();
}

void putStartLine(const std::string& input) {
  startOutLine();
  std::fputs("convert start ", out());
  std::fputs(input.c_str(), out());
  finishOutLine();
}

bool standardOutputFailed() { return outFailed; }

void reportError(const std::string& path, const char* reason) {
  eraseStatus();
  if (!path.empty()) {
    std::fputs(path.c_str(), err());
    std::fputs(": ", err());
  }
  std::fputs(reason, err());
  finishLine(err());
}

void reportError(const std::string& path, int error) { reportError(path, std::strerror(error)); }

void putErrorLine(const std::string& text) { reportError("", text.c_str()); }

void writeAbortMessage() { writeErrorText("\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB7\n"); }

void writeErrorText(const char* text) {
  eraseStatus();
  std::fputs(text, err());
  std::fflush(err());
}

bool errorStreamIsTerminal() { return platform::isTerminal(err()); }

std::size_t statusWidth() {
  const int columns = platform::terminalColumns(err());
  return columns > 1 ? static_cast<std::size_t>(columns - 1) : 79;
}

void showStatus(const std::string& line) {
  if (line.empty()) return eraseStatus();
  std::string drawn = "\r" + line;
  if (line.size() < statusShown) drawn.append(statusShown - line.size(), ' ');
  std::fputs(drawn.c_str(), err());
  std::fflush(err());
  statusShown = line.size();
}

void eraseStatus() {
  if (statusShown == 0) return;
  std::fputs("\r", err());
  putBlanks(err(), statusShown);
  std::fputs("\r", err());
  std::fflush(err());
  statusShown = 0;
}

void setStreams(std::FILE* outTo, std::FILE* errTo) {
  outStream = outTo;
  errStream = errTo;
  outFailed = false;
  statusShown = 0;
  outIsTerminal = -1;
}

}  // namespace console
