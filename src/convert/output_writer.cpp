#include "convert/output_writer.h"

#include <utility>

#include "convert/progress.h"
#include "fileio/file.h"
#include "text/path_parts.h"

OutputWriter::OutputWriter(File& input, const std::string& outDir, Progress& progress)
    : input_(input), stem_(outputStem(outDir, input_.name())), progress_(progress) {}

OutputWriter::~OutputWriter() {
  if (output_) output_->discard();
}

void OutputWriter::sequenceStart(const unsigned char (&header)[seq::kHeaderSize]) {
  path_ = outputPath(stem_, next_);
  auto output = std::make_unique<File>(path_, input_.context());
  output->open("wb");
  output_ = std::move(output);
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
    output_->close();
    output_.reset();
    // Printed only now, so that a path on standard output is a complete file.
    input_.console().putLine(path_);
    progress_.sequenceWritten(stem_, next_);
  }
  ++next_;
}

void OutputWriter::abandon() {
  if (!output_) return;
  output_->discard();
  output_.reset();
}
