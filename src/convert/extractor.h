#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/matcher.h"
#include "convert/pair_finder.h"
#include "fileio/seq_format.h"

// Where an Extractor reports what it finds, in the order it finds it: for
// each sequence, sequenceStart, any number of events, then sequenceEnd, or
// sequenceDiscarded for a pack entry that proves to be none. A sequence
// found by its signature and an entry of a pack are told alike.
class SequenceSink {
 public:
  virtual ~SequenceSink() = default;
  // A sequence starts, with the header its output is framed from: the bytes
  // after its signature (zeros where the input ended first), or an entry's
  // fields as a sequence file holds them.
  virtual void sequenceStart(const unsigned char (&header)[seq::kHeaderSize]) = 0;
  // The next event bytes of the sequence, repaired. False when the sink
  // takes no more of this sequence: the rest of it is dropped, and
  // sequenceEnd or sequenceDiscarded follows as ever.
  virtual bool events(const unsigned char* bytes, std::size_t n) = 0;
  // The sequence is complete: its end of track came (outside a pack), the
  // next signature or the end of the input came, or the end of its entry's
  // data.
  virtual void sequenceEnd() = 0;
  // What started as an entry of a pack after its first is none: its data did
  // not end with the end of track at its size, or the input or a signature
  // cut it short. It takes no output and no index.
  virtual void sequenceDiscarded() = 0;
};

// The conversion of one input as a state machine fed whole spans of it, in
// order. It does no I/O: everything it finds goes to its sink.
//
//   seeking      every byte goes to the signature matcher, until a signature completes
//   header       the 12 bytes after a signature are collected, unmatched; when the
//                first 4 are 00 00 and not 00 01, the signature starts a pack
//   packHeader   a pack's version, its first entry's header and first data byte are
//                collected; unmatched as far as the 12 header bytes go
//   entryHeader  after an entry's data, the next entry's header and first data byte
//                are collected; they are matched, and a header whose id does not
//                follow, or whose size or resolution is 0, ends the chain: seeking
//   copying      bytes are events; 03 follows every FF 51; the end of track ends the
//                copy, and outside a pack the sequence too (seeking follows, so that
//                a stream that fails later keeps it); a signature completing ends
//                the sequence (its first three bytes were copied, the fourth is not)
//   dropping     after the end of track in a pack's entry, or once the sink takes no
//                more events, bytes go only to the signature matcher
//
// In a pack, copying and dropping end with the entry's data, where the entry
// is complete: the first whatever its end, a later one only when its data
// ends in FF 2F 00 (else it is discarded and the chain is over).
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
  enum class State { seeking, header, packHeader, entryHeader, copying, dropping };

  // Each handles bytes from data up to end in its state, and returns where it
  // stopped: at end, or just after the byte that changed the state.
  const unsigned char* seek(const unsigned char* data, const unsigned char* end);
  const unsigned char* takeHeader(const unsigned char* data, const unsigned char* end);
  const unsigned char* takePackHeader(const unsigned char* data, const unsigned char* end);
  const unsigned char* takeEntryHeader(const unsigned char* data, const unsigned char* end);
  const unsigned char* copy(const unsigned char* data, const unsigned char* end);
  // Copies or drops an entry's data, in spans that end with it.
  const unsigned char* takeEntryData(const unsigned char* data, const unsigned char* end);
  void startSequence();
  // The entry whose header and first data byte entry_ holds starts.
  void startEntry(bool provisional);
  // The end of the input or a signature came inside the first entry's header.
  void firstEntryCutShort();
  void endEntry();
  // The sequence being copied or dropped ends at a signature or the end of the input.
  void endSequence();
  // The sink's header for the entry in entry_.
  void entryHeader(unsigned char (&header)[seq::kHeaderSize]) const;
  std::uint32_t entryField(std::size_t at, std::size_t n) const;
  // Hands the events on; false when the sink took no more, and the state is then dropping.
  bool emit(const unsigned char* from, const unsigned char* to);

  SequenceSink& sink_;
  State state_ = State::seeking;
  Matcher signature_{seq::kSignature, sizeof seq::kSignature};
  Matcher tempo_{seq::kTempo, sizeof seq::kTempo};
  Matcher endOfTrack_{seq::kEndOfTrack, sizeof seq::kEndOfTrack};
  unsigned char header_[seq::kHeaderSize] = {};
  std::size_t headerFill_ = 0;
  unsigned char entry_[seq::kEntryHeaderSize + 1] = {};  // an entry's header and its first data byte
  std::size_t entryFill_ = 0;
  bool inEntry_ = false;      // copying or dropping the data of a pack's entry
  bool provisional_ = false;  // that entry is not the first, and so is kept only if it proves whole
  std::uint64_t dataLeft_ = 0;
  std::uint32_t tail_ = 0;  // the entry's last three data bytes so far
  std::uint32_t lastId_ = 0;
};
