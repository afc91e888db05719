#include "convert/convert.h"

#include <cstdio>
#include <memory>

#include "convert/matcher.h"
#include "convert/quiet_run.h"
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

  // Runs that leave idle matchers idle: while scanning, only the signature
  // matcher sees the bytes; while copying, all three do.
  QuietRun scanning{&signature};
  QuietRun copying{&signature, &tempo, &endOfTrack};
};

// Takes the quiet run at the start of the bytes read ahead as read, and
// passes it on to output when there is one. The caller makes sure that the
// matchers quiet was made for are idle, so that this changes none of them.
void passQuietRun(QuietRun& quiet, File& input, File* output) {
  const ByteRun ahead = input.readAhead();
  const std::size_t n = quiet.length(ahead);
  if (n == 0) return;
  if (output) output->write(ahead.begin, n);
  input.skip(n);
}

// Drops input bytes until a signature completes (returns true) or the input
// ends (returns false).
bool skipToSignature(File& input, Matchers& m) {
  unsigned char byte;
  do {
    if (m.signature.idle()) passQuietRun(m.scanning, input, nullptr);
    if (!input.read(&byte, 1)) return false;
  } while (!m.signature.match(byte));
  return true;
}

// Copies the event stream after a signature's header to output until the next
// signature completes (returns true) or the input ends (returns false).
bool copyEvents(File& input, File& output, Matchers& m) {
  unsigned char byte;
  for (;;) {
    if (m.signature.idle() && m.tempo.idle() && m.endOfTrack.idle()) {
      passQuietRun(m.copying, input, &output);
    }
    if (!input.read(&byte, 1)) return false;
    if (m.signature.match(byte)) return true;
    output.write(&byte, 1);
    if (m.tempo.match(byte)) output.write(&kTempoLength, 1);
    // Past the end of track, bytes are dropped up to the next signature.
    if (m.endOfTrack.match(byte)) return skipToSignature(input, m);
  }
}

// Writes one MIDI file at path from the sequence whose signature was just read.
// Returns whether another signature follows.
bool writeSequence(File& input, const std::string& path, Matchers& m) {
  auto output = std::make_unique<File>(path, input.bufferSize());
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

  if (!skipToSignature(input, m)) return;
  long long n = 0;
  while (writeSequence(input, outputPath(outDir, input.name(), n++), m)) {
  }
}
