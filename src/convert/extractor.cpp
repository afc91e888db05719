#include "convert/extractor.h"

#include <algorithm>
#include <cstring>

namespace {

// The pairs that begin the patterns watched in each state.
const PairFinder& seekingFinder() {
  static const PairFinder finder{{seq::kSignature[0], seq::kSignature[1]}};
  return finder;
}

const PairFinder& copyingFinder() {
  static const PairFinder finder{{seq::kSignature[0], seq::kSignature[1]},
                                 {seq::kTempo[0], seq::kTempo[1]},
                                 {seq::kEndOfTrack[0], seq::kEndOfTrack[1]}};
  return finder;
}

}  // namespace

void Extractor::feed(const unsigned char* data, std::size_t n) {
  const unsigned char* end = data + n;
  while (data != end) {
    switch (state_) {
      case State::seeking:
      case State::dropping:
        data = seek(data, end);
        break;
      case State::header:
        data = takeHeader(data, end);
        break;
      case State::copying:
        data = copy(data, end);
        break;
    }
  }
}

void Extractor::finish() {
  switch (state_) {
    case State::seeking:
      return;
    case State::header:
      std::fill(header_ + headerFill_, header_ + seq::kHeaderSize, 0);
      sink_.header(header_);
      break;
    case State::copying:
    case State::dropping:
      break;
  }
  sink_.sequenceEnd();
  state_ = State::seeking;
}

const unsigned char* Extractor::seek(const unsigned char* data, const unsigned char* end) {
  while (data != end) {
    if (signature_.idleBefore(*data)) {
      data += seekingFinder().find(data, static_cast<std::size_t>(end - data));
      if (data == end) break;
    }
    if (signature_.match(*data++)) {
      if (state_ == State::dropping) sink_.sequenceEnd();
      startSequence();
      break;
    }
  }
  return data;
}

const unsigned char* Extractor::takeHeader(const unsigned char* data, const unsigned char* end) {
  const std::size_t take = std::min(seq::kHeaderSize - headerFill_, static_cast<std::size_t>(end - data));
  std::memcpy(header_ + headerFill_, data, take);
  headerFill_ += take;
  if (headerFill_ == seq::kHeaderSize) {
    sink_.header(header_);
    state_ = State::copying;
  }
  return data + take;
}

const unsigned char* Extractor::copy(const unsigned char* data, const unsigned char* end) {
  const unsigned char* run = data;  // copied bytes not yet handed to the sink
  while (data != end) {
    // Each matcher forgets what it can, so that all three are idle again as
    // soon as the bytes allow.
    const unsigned char next = *data;
    if (signature_.idleBefore(next) & tempo_.idleBefore(next) & endOfTrack_.idleBefore(next)) {
      data += copyingFinder().find(data, static_cast<std::size_t>(end - data));
      if (data == end) break;
    }
    const unsigned char byte = *data++;
    if (signature_.match(byte)) {
      emit(run, data - 1);
      sink_.sequenceEnd();
      startSequence();
      return data;
    }
    if (tempo_.match(byte)) {
      if (!emit(run, data) || !emit(&seq::kTempoLength, &seq::kTempoLength + 1)) return data;
      run = data;
    }
    if (endOfTrack_.match(byte)) {
      // Complete here: ended at once, so that a stream that fails further on
      // keeps it. A track refused by the last events is dropped as well.
      if (emit(run, data)) {
        sink_.sequenceEnd();
        state_ = State::seeking;
      }
      return data;
    }
  }
  emit(run, data);
  return data;
}

void Extractor::startSequence() {
  signature_.reset();
  tempo_.reset();
  endOfTrack_.reset();
  headerFill_ = 0;
  state_ = State::header;
  sink_.sequenceFound();
}

bool Extractor::emit(const unsigned char* from, const unsigned char* to) {
  if (from == to || sink_.events(from, static_cast<std::size_t>(to - from))) return true;
  state_ = State::dropping;
  return false;
}
