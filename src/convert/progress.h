#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "text/written_names.h"

class File;

// How the conversions of one run go, for the person who watches them: told
// by the convert loop after each buffer load and each output completed, it
// draws the status line of an input that takes longer than a second, and
// counts the sequences written for the run's summary, and those among them
// that replaced a file written earlier in the run. When the line is not
// shown it only counts the sequences: it looks at no clock, keeps no names
// and writes nothing.
class Progress {
 public:
  using Clock = std::int64_t (*)();  // milliseconds, never going back

  // An input converted faster than this shows no status line.
  static constexpr std::int64_t kQuietMilliseconds = 1000;
  // The least time between two drawings of the line.
  static constexpr std::int64_t kRedrawMilliseconds = 250;

  // shown: draw the status line (the error stream is a terminal).
  explicit Progress(bool shown, Clock clock = platform::monotonicMilliseconds) : shown_(shown), clock_(clock) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The conversion of one open input, while it lasts; its status line is
  // erased when it ends, however it ends.
  class Input {
   public:
    Input(Progress& progress, const File& input);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

   private:
    Progress& progress_;
  };

  // n more bytes of the input were taken: once per buffer load, never per byte.
  void scanned(std::size_t n) {
    scanned_ += static_cast<std::int64_t>(n);
    if (shown_) redrawWhenDue();
  }
  // Output index of the input was completed; its path starts with stem
  // (outputStem).
  void sequenceWritten(const std::string& stem, long long index) {
    ++inputSequences_;
    ++runSequences_;
    if (shown_ && names_.written(stem, index)) ++runReplaced_;
  }

  // An output of the input failed on its own and the input went on (a
  // track too long for a MIDI file).
  void sequenceRefused() { ++runRefused_; }

  // A stream inside an input failed on its own and the input went on (a
  // damaged member of an archive).
  void streamFailed() { ++runStreamsFailed_; }

  // Outputs completed in the whole run.
  long long sequencesWritten() const { return runSequences_; }
  // Of those, the ones whose name an earlier one of the run had; counted
  // only when the line is shown.
  long long sequencesReplaced() const { return runReplaced_; }
  // Outputs refused in the whole run while their inputs went on.
  long long sequencesRefused() const { return runRefused_; }
  // Streams inside inputs that failed while their inputs went on.
  long long streamsFailed() const { return runStreamsFailed_; }

 private:
  void redrawWhenDue();

  const bool shown_;
  const Clock clock_;
  const File* input_ = nullptr;  // the input being converted
  std::int64_t size_ = -1;       // its length, when known
  std::int64_t started_ = 0;     // when it was opened
  std::int64_t drawn_ = 0;       // when its line was last drawn
  std::int64_t scanned_ = 0;
  long long inputSequences_ = 0;
  long long runSequences_ = 0;
  long long runReplaced_ = 0;
  long long runRefused_ = 0;
  long long runStreamsFailed_ = 0;
  WrittenNames names_;
};
