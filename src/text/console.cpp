#include "text/console.h"

#include <cstring>

namespace console {

namespace {

std::FILE* outStream = nullptr;  // null: stdout
std::FILE* errStream = nullptr;  // null: stderr

std::FILE* out() { return outStream ? outStream : stdout; }
std::FILE* err() { return errStream ? errStream : stderr; }

void finishLine(std::FILE* stream) {
  std::fputs("\n", stream);
  std::fflush(stream);
}

}  // namespace

void putLine(const std::string& text) {
  std::fputs(text.c_str(), out());
  finishLine(out());
}

void putStartLine(const std::string& input) {
  std::fputs("convert start ", out());
  putLine(input);
}

void reportError(const std::string& path, const char* reason) {
  if (!path.empty()) {
    std::fputs(path.c_str(), err());
    std::fputs(": ", err());
  }
  std::fputs(reason, err());
  finishLine(err());
}

void reportError(const std::string& path, int error) { reportError(path, std::strerror(error)); }

void writeAbortMessage() { writeErrorText("\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB7\n"); }

void writeErrorText(const char* text) {
  std::fputs(text, err());
  std::fflush(err());
}

void setStreams(std::FILE* outTo, std::FILE* errTo) {
  outStream = outTo;
  errStream = errTo;
}

}  // namespace console
