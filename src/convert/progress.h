#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

class File;

// How the conversions of one run go, for the person who watches them: told
// by the convert loop after each buffer load and each output completed, it
// draws the status line of an input that takes longer than a second, and
// counts the sequences written for the run's summary. When the line is not
// shown it only counts: it looks at no clock and writes nothing.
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
  // An output of the input was completed.
  void sequenceWritten() {
    ++inputSequences_;
    ++runSequences_;
  }

  bool shown() const { return shown_; }
  // Outputs completed in the whole run.
  long long sequencesWritten() const { return runSequences_; }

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
};
