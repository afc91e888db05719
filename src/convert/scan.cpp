#include "convert/scan.h"

#include <algorithm>
#include <cstring>

#include "convert/input_kinds.h"
#include "convert/output_writer.h"
#include "convert/progress.h"
#include "fileio/file.h"
#include "text/console.h"

namespace {

// The input's own bytes, counted for the status line as they are taken.
class CountedInput : public ByteSource {
 public:
  CountedInput(File& input, Progress& progress) : input_(input), progress_(progress) {}
  ByteSpan readAhead() override { return input_.readAhead(); }
  void consume(std::size_t n) override {
    input_.consume(n);
    progress_.scanned(n);
  }

 private:
  File& input_;
  Progress& progress_;
};

// A stream whose first bytes are held until its kind is told: its first
// readAhead() then hands out at least the bytes that told it (all the stream
// holds, if that is fewer). They are copied only when the stream's first
// span is too short to tell.
class ProbedStream : public ByteSource {
 public:
  explicit ProbedStream(ByteSource& stream) : stream_(stream) {
    ByteSpan span = stream_.readAhead();
    kind_ = kindOf(span.data, span.size, span.empty());
    while (!kind_) {
      const std::size_t take = std::min(span.size, kProbeSize - held_);
      std::memcpy(start_ + held_, span.data, take);
      held_ += take;
      stream_.consume(take);
      span = stream_.readAhead();
      // kProbeSize bytes always decide; were a row ever to ask for more, it
      // is told no more come rather than the scan waiting on it for ever.
      kind_ = kindOf(start_, held_, span.empty() || held_ == kProbeSize);
    }
  }

  const InputKind& kind() const { return *kind_; }

  ByteSpan readAhead() override {
    if (taken_ < held_) return {start_ + taken_, held_ - taken_};
    return stream_.readAhead();
  }
  void consume(std::size_t n) override {
    if (taken_ < held_) {
      taken_ += n;
    } else {
      stream_.consume(n);
    }
  }

 private:
  ByteSource& stream_;
  const InputKind* kind_;
  unsigned char start_[kProbeSize];
  std::size_t held_ = 0;
  std::size_t taken_ = 0;
};

}  // namespace

void Scan::readInput() {
  CountedInput input(input_, progress_);
  read(input);
}

void Scan::readNested(ByteSource& stream) {
  try {
    read(stream);
  } catch (const EStreamFailed&) {
    writer_.abandon();
    progress_.streamFailed();
  }
}

void Scan::read(ByteSource& stream) {
  struct Nesting {
    int& count;
    explicit Nesting(int& c) : count(c) { ++count; }
    ~Nesting() { --count; }
  };
  const Nesting streamLevel(streams_);
  ProbedStream probed(stream);
  const InputKind& kind = probed.kind();
  if (!kind.container) return kind.read(probed, *this);
  if (containers_ == kMaxContainers) fail(std::string(kind.name) + " inside more containers than vantor opens");
  const Nesting container(containers_);
  kind.read(probed, *this);
}

void Scan::fail(const std::string& reason) {
  input_.console().reportError(input_.name(), reason.c_str());
  throw EStreamFailed();
}

void Scan::reportFailedPart(const std::string& reason) {
  input_.console().reportError(input_.name(), reason.c_str());
  progress_.streamFailed();
}

void Scan::scanned(std::size_t n) { progress_.scanned(n); }

SequenceSink& Scan::sink() { return writer_; }
