// The scan tells the input's kind from its first bytes and reads it: a
// container hands the streams it holds back to the scan, and each stream of
// data goes (through the sector stage, for a raw image) to an extractor of
// its own; the writer turns what they find into MIDI files.
#include "convert/convert.h"

#include <utility>

#include "convert/output_writer.h"
#include "convert/progress.h"
#include "convert/scan.h"
#include "fileio/file.h"

void convert(File& input, std::string outDir, Progress& progress) {
  input.open("rb");
  input.console().putStartLine(input.name());
  const Progress::Input watched(progress, input);
  OutputWriter writer(input, outDir, progress);
  Scan(input, writer, progress).readInput();
}

void convert(File& input, std::string outDir) {
  Progress unwatched(false);
  convert(input, std::move(outDir), unwatched);
}
