// The scan tells the input's kind from its first bytes and reads it: a
// container hands the streams it holds back to the scan, and each stream of
// data goes (through the sector stage, for a raw image) to an extractor of
// its own; the writer turns what they find into MIDI files.
#include "convert/convert.h"

#include <cstdint>

#include "convert/output_writer.h"
#include "convert/progress.h"
#include "convert/scan.h"
#include "fileio/file.h"

void convert(File& input, const std::string& outDir, Progress& progress) {
  input.open("rb");
  // An input that fits one buffer load is converted in moments: its line
  // can go out with the first path written for it.
  const std::int64_t size = input.knownSize();
  const bool quick = size >= 0 && static_cast<std::uint64_t>(size) <= input.context().bufferSize;
  Console& console = input.console();
  console.putStartLine(input.name(), quick ? Console::Flush::withNextLine : Console::Flush::now);
  {
    const Progress::Input watched(progress, input);
    OutputWriter writer(input, outDir, progress);
    Scan(input, writer, progress).readInput();
  }
  console.releaseStartLine();
}

void convert(File& input, const std::string& outDir) {
  Progress unwatched(false);
  convert(input, outDir, unwatched);
}
