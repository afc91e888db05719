#include "convert/convert.h"

#include <cstdio>
#include <memory>

#include "convert/matcher.h"
#include "convert/path_parts.h"
#include "fileio/file.h"

namespace {

const unsigned char kSignature[4] = {'p', 'Q', 'E', 'S'};
const unsigned char kTempo[2] = {0xFF, 0x51};
const unsigned char kEndOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};
// The length byte the sequence format leaves out of its tempo events.
const unsigned char kTempoLength = 0x03;

struct Matchers {
  Matcher signature{kSignature, 4};  // sees every byte convert reads itself
  Matcher tempo{kTempo, 2};          // sees every byte copied to an output
  Matcher endOfTrack{kEndOfTrack, 4};
};

// Copies the event stream after a signature's header to output until the next
// signature completes (returns true) or the input ends (returns false).
bool copyEvents(File& input, File& output, Matchers& m) {
  bool ended = false;
  unsigned char byte;
  while (input.read(&byte, 1)) {
    if (m.signature.match(byte)) return true;
    if (ended) continue;  // past the end of track: dropped
    output.write(&byte, 1);
    if (m.tempo.match(byte)) output.write(&kTempoLength, 1);
    if (m.endOfTrack.match(byte)) ended = true;
  }
  return false;
}

// Writes one MIDI file at path from the sequence whose signature was just read.
// Returns whether another signature follows.
bool writeSequence(File& input, const std::string& path, Matchers& m) {
  auto output = std::make_unique<File>(path);
  output->open("wb");
  bool more;
  try {
    output->midStart(input);
    more = copyEvents(input, *output, m);
    output->midEnd();
    output->close();
  } catch (...) {
    // Never leave a file behind that looks complete but is not.
    output.reset();
    std::remove(path.c_str());
    throw;
  }
  putLine(path);
  return more;
}

}  // namespace

void putLine(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

void convert(File& input, std::string outDir) {
  Matchers m;
  input.open("rb");
  std::fputs("convert start ", stdout);
  putLine(input.name());

  unsigned char byte;
  do {
    if (!input.read(&byte, 1)) return;
  } while (!m.signature.match(byte));

  long long n = 0;
  while (writeSequence(input, outputPath(outDir, input.name(), n++), m)) {
  }
}
