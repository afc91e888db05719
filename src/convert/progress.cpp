/*
 * Ties the status line to the life of an Input, which resets the per-input figures when made and
 * erases the line when destroyed. Both go through the one input_ pointer, so Inputs must not
 * overlap.
 */
#include "convert/progress.h"

#include "fileio/file.h"
#include "text/progress_text.h"

Progress::Input::Input(Progress& progress, const File& input) : progress_(progress) {
  progress.input_ = &input;
  progress.scanned_ = 0;
  progress.inputSequences_ = 0;
  if (progress.shown_) {
    progress.size_ = input.knownSize();
    progress.started_ = progress.drawn_ = progress.clock_();
  }
}

Progress::Input::~Input() {
  if (progress_.shown_) progress_.input_->console().eraseStatus();
  progress_.input_ = nullptr;
}

void Progress::redrawWhenDue() {
  const std::int64_t now = clock_();
  const std::int64_t elapsed = now - started_;
  if (elapsed < kQuietMilliseconds || now - drawn_ < kRedrawMilliseconds) return;
  drawn_ = now;
  InputProgress figures;
  figures.scanned = scanned_;
  figures.size = size_;
  // The quiet time has passed, so elapsed is at least 1000 here, never zero; 3000 bytes in 2000 ms
  // give 1500.
  figures.bytesPerSecond = scanned_ * 1000 / elapsed;
  figures.sequences = inputSequences_;
  Console& console = input_->console();
  console.showStatus(statusLine(input_->name(), figures, console.statusWidth()));
}
