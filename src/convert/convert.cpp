// convert(): the conversion of one input from its open to its last output.
// It opens the input and says so, hands each buffer load to the sector
// stage, which passes on the data the input holds (all of it, unless
// it is a raw disc image), and that to the extractor, which finds the
// sequences in it; the writer below turns what it finds into MIDI files, one
// at a time, and names each once it is complete.
#include "convert/convert.h"

#include <memory>
#include <utility>

#include "convert/extractor.h"
#include "convert/progress.h"
#include "convert/sector_stage.h"
#include "fileio/file.h"
#include "text/path_parts.h"

namespace {

// Names, writes, prints and discards the outputs of one input.
class OutputWriter : public SequenceSink {
 public:
  OutputWriter(File& input, const std::string& outDir, Progress& progress)
      : input_(input), stem_(outputStem(outDir, input_.name())), progress_(progress) {}
  ~OutputWriter() override {
    // Left while an output is open: what it wrote never takes its name, and
    // a file that had the name keeps it.
    if (output_) output_->discard();
  }
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  void sequenceFound() override {
    path_ = outputPath(stem_, next_);
    auto output = std::make_unique<File>(path_, input_.context());
    output->open("wb");
    output_ = std::move(output);
  }
  void header(const unsigned char (&bytes)[seq::kHeaderSize]) override { output_->midStart(bytes); }
  bool events(const unsigned char* bytes, std::size_t n) override {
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
  void sequenceEnd() override {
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

 private:
  File& input_;
  const std::string stem_;  // what each output's path starts with
  Progress& progress_;
  long long next_ = 0;  // index of the next output
  std::string path_;    // of the output being written
  std::unique_ptr<File> output_;
};

// The data the sector stage passes on goes to the extractor.
class ExtractorFeed : public DataSink {
 public:
  explicit ExtractorFeed(Extractor& extractor) : extractor_(extractor) {}
  void data(const unsigned char* bytes, std::size_t n) override { extractor_.feed(bytes, n); }

 private:
  Extractor& extractor_;
};

}  // namespace

void convert(File& input, std::string outDir, Progress& progress) {
  input.open("rb");
  input.console().putStartLine(input.name());
  const Progress::Input watched(progress, input);
  OutputWriter writer(input, outDir, progress);
  Extractor extractor(writer);
  ExtractorFeed feed(extractor);
  SectorStage sectors(feed);
  for (ByteSpan span = input.readAhead(); !span.empty(); span = input.readAhead()) {
    sectors.feed(span.data, span.size);
    input.consume(span.size);
    progress.scanned(span.size);  // the input's bytes, whatever data they hold
  }
  sectors.finish();
  extractor.finish();
}

void convert(File& input, std::string outDir) {
  Progress unwatched(false);
  convert(input, std::move(outDir), unwatched);
}
