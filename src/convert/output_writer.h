#pragma once

#include <optional>
#include <string>

#include "convert/extractor.h"
#include "fileio/file.h"

class Progress;

// Names, writes, prints and discards the outputs of one input, whichever of
// its streams each sequence is found in: the running index is the input's.
class OutputWriter : public SequenceSink {
 public:
  OutputWriter(File& input, const std::string& outDir, Progress& progress);
  // Left while an output is open: what it wrote never takes its name, and
  // a file that had the name keeps it.
  ~OutputWriter() override;
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  void sequenceStart(const unsigned char (&header)[seq::kHeaderSize]) override;
  bool events(const unsigned char* bytes, std::size_t n) override;
  void sequenceEnd() override;
  // Never named, nor counted: what was taken for a pack's entry was none.
  void sequenceDiscarded() override { abandon(); }

  // The stream being read failed: the output open, if any, is discarded and
  // its index is given to the next one.
  void abandon();

 private:
  File& input_;
  const std::string stem_;  // what each output's path starts with
  Progress& progress_;
  long long next_ = 0;  // index of the next output
  std::optional<File> output_;
};
