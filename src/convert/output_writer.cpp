#include "convert/output_writer.h"

#include "convert/progress.h"
#include "fileio/file.h"
#include "text/path_parts.h"

OutputWriter::OutputWriter(File& input, const std::string& outDir, Progress& progress)
    : input_(input), stem_(outputStem(outDir, input_.name())), progress_(progress) {}

OutputWriter::~OutputWriter() {
  if (output_) output_->discard();
}

void OutputWriter::sequenceStart(const unsigned char (&header)[seq::kHeaderSize]) {
  // Not kept unless it opened: a failed open leaves no output to discard.
  output_.emplace(outputPath(stem_, next_), input_.context());
  try {
    output_->open("wb");
  } catch (...) {
    output_.reset();
    throw;
  }
  output_->midStart(header);
}

bool OutputWriter::events(const unsigned char* bytes, std::size_t n) {
  if (output_->trackHolds(n)) {
    output_->write(bytes, n);
    return true;
  }
  // A runaway track (a stray signature, gigabytes of anything after it)
  // fails its output alone: what follows it may hold real sequences.
  output_->refuseTrack();
  output_.reset();
  progress_.sequenceRefused();
  return false;
}

void OutputWriter::sequenceEnd() {
  if (output_) {
    output_->midEnd();
    input_.requireIntact();  // an output made of bytes the input lost is not kept
    output_->close();
    // Printed only now, so that a path on standard output is a complete file.
    input_.console().putLine(output_->name());
    output_.reset();
    progress_.sequenceWritten(stem_, next_);
  }
  ++next_;
}

void OutputWriter::abandon() {
  if (!output_) return;
  output_->discard();
  output_.reset();
}
