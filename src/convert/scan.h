// The scan of one input: its kind is told from its first bytes through the
// table of input kinds, and read. A container hands each stream it holds (a
// member, what it decodes) back to the scan, which tells that stream's kind
// afresh, one level deeper; the streams that hold data get a fresh extractor
// each, and all of them feed the input's one writer.
#pragma once

#include <cstddef>
#include <string>

#include "convert/extractor.h"
#include "convert/sector_stage.h"
#include "fileio/byte_source.h"
#include "fileio/my_exception.h"

class File;
class OutputWriter;
class Progress;

// A stream of the input that cannot be read on: its reason has been
// reported. Thrown by Scan::fail. Where the stream is the input itself the
// input fails; where it is a stream inside the input, that stream alone.
class EStreamFailed : public EMyException {
 public:
  EStreamFailed() : EMyException("Scan::fail") {}
};

class Scan {
 public:
  // Containers read inside one another at most; one more fails with its reason.
  static constexpr int kMaxContainers = 4;

  Scan(File& input, OutputWriter& writer, Progress& progress) : input_(input), writer_(writer), progress_(progress) {}
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  // Reads the whole input, which is open and unread.
  void readInput();
  // Reads a stream found inside the input as its first bytes say. When it
  // fails on its own (EStreamFailed), the output it was writing is discarded,
  // it counts as a failed part of the input, and the scan goes on.
  void readNested(ByteSource& stream);

  // Reports "input: reason" and throws EStreamFailed.
  [[noreturn]] void fail(const std::string& reason);
  // Reports "input: reason" for a part of the input given up on while the
  // rest is read (trailing bytes that are no member), counted as failed.
  void reportFailedPart(const std::string& reason);

  // The input: its name, its context, and for a reader of the input itself
  // (readingInput()) the seeks and reads a format with an index needs.
  File& input() { return input_; }
  // True while the stream being told is the input itself, not a stream inside it.
  bool readingInput() const { return streams_ == 1; }
  // n more bytes of the input were read by a reader that reads it by seeks,
  // for the status line; the input's own spans are counted as they are taken.
  void scanned(std::size_t n);
  SequenceSink& sink();

 private:
  void read(ByteSource& stream);

  File& input_;
  OutputWriter& writer_;
  Progress& progress_;
  int streams_ = 0;     // being read, one inside the other
  int containers_ = 0;  // of them, containers
};

// The sequences in one stream of data: a fresh extractor, feeding the
// input's writer. A data stream's reader feeds it and finishes it at the
// stream's end.
class SequenceScan : public DataSink {
 public:
  explicit SequenceScan(Scan& scan) : extractor_(scan.sink()) {}
  void data(const unsigned char* bytes, std::size_t n) override { extractor_.feed(bytes, n); }
  // The stream has ended.
  void finish() { extractor_.finish(); }

 private:
  Extractor extractor_;
};
