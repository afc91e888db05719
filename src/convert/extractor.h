#pragma once

#include <cstddef>

#include "convert/matcher.h"
#include "convert/pair_finder.h"
#include "fileio/seq_format.h"

// Where an Extractor reports what it finds, in the order it finds it: for
// each sequence, sequenceFound, header, any number of events, sequenceEnd.
class SequenceSink {
 public:
  virtual ~SequenceSink() = default;
  // A signature completed.
  virtual void sequenceFound() = 0;
  // The header bytes after it, zeros where the input ended first.
  virtual void header(const unsigned char (&bytes)[seq::kHeaderSize]) = 0;
  // The next event bytes of the sequence, repaired. False when the sink
  // takes no more of this sequence: the rest of it is dropped, up to the
  // next signature, and sequenceEnd follows as ever.
  virtual bool events(const unsigned char* bytes, std::size_t n) = 0;
  // The next signature or the end of the input came: the sequence is complete.
  virtual void sequenceEnd() = 0;
};

// The conversion of one input as a state machine fed whole spans of it, in
// order. It does no I/O: everything it finds goes to its sink.
//
//   seeking   every byte goes to the signature matcher, until a signature completes
//   header    the 12 bytes after a signature are collected, unmatched
//   copying   bytes are events; 03 follows every FF 51; the end of track ends the
//             copy; a signature completing ends the sequence (its first three
//             bytes were copied, the fourth is not)
//   dropping  after the end of track, or once the sink takes no more events,
//             bytes go only to the signature matcher
//
// While the watched matchers are idle, stretches in which none of their
// patterns can begin pass in one piece, found by a PairFinder.
class Extractor {
 public:
  explicit Extractor(SequenceSink& sink) : sink_(sink) {}

  void feed(const unsigned char* data, std::size_t n);
  // The input has ended.
  void finish();

 private:
  enum class State { seeking, header, copying, dropping };

  // Each handles bytes from data up to end in its state, and returns where it
  // stopped: at end, or just after the byte that changed the state.
  const unsigned char* seek(const unsigned char* data, const unsigned char* end);
  const unsigned char* takeHeader(const unsigned char* data, const unsigned char* end);
  const unsigned char* copy(const unsigned char* data, const unsigned char* end);
  void startSequence();
  // Hands the events on; false when the sink took no more, and the state is then dropping.
  bool emit(const unsigned char* from, const unsigned char* to);

  SequenceSink& sink_;
  State state_ = State::seeking;
  // Copies of matchers built once: a run makes an Extractor for every input.
  template <const auto& kPattern>
  static const Matcher& builtOnce() {
    static const Matcher matcher{kPattern, sizeof kPattern};
    return matcher;
  }
  Matcher signature_{builtOnce<seq::kSignature>()};
  Matcher tempo_{builtOnce<seq::kTempo>()};
  Matcher endOfTrack_{builtOnce<seq::kEndOfTrack>()};
  unsigned char header_[seq::kHeaderSize] = {};
  std::size_t headerFill_ = 0;
};
