#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Streaming recogniser of one fixed byte pattern. match() is fed one byte at a
// time and reports every occurrence: after a mismatch it falls back to the
// longest prefix still matched, so a byte that breaks a partial match can
// start the next one. A completed match starts over from nothing.
class Matcher {
 public:
  // The pattern's bytes are read once, into the table match() steps by. A
  // copy shares the table and starts from nothing.
  Matcher(const unsigned char* data, std::int32_t size);
  Matcher(const Matcher& other) : size_(other.size_), table_(other.table_), step_(other.step_) {}
  Matcher& operator=(const Matcher&) = delete;

  // True when this byte completes the pattern.
  bool match(unsigned char byte) {
    const std::int32_t next = step_[static_cast<std::size_t>(pos_) * 256 + byte];
    const bool done = next == size_;
    pos_ = done ? 0 : next;
    return done;
  }

  // Forgets a partial match that next would leave no trace of, since next
  // leads to the same place from here as from idle: a run of 00 before an
  // end of track's FF, or of FF before a tempo's 51, then leaves the Matcher
  // idle, so that it passes in bulk like any other stretch instead of a byte
  // at a time.
  void forgetMatchErasedBy(unsigned char next) {
    if (step_[static_cast<std::size_t>(pos_) * 256 + next] == step_[next]) pos_ = 0;
  }
  // Holding no partial match. Fed from idle, a run of bytes that holds no
  // place where the pattern can begin leaves the Matcher idle, so a scan may
  // step over it without feeding it.
  bool idle() const { return pos_ == 0; }
  // Forgets any partial match.
  void reset() { pos_ = 0; }

 private:
  std::int32_t pos_ = 0;  // index of the next pattern byte expected
  std::int32_t size_;
  // step_[pos * 256 + byte]: pos after byte, or size_ when byte completes the
  // pattern; worked out once from the fallback rule, so match() need not loop.
  std::shared_ptr<const std::vector<std::int32_t>> table_;
  const std::int32_t* step_;
};
