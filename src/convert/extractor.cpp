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

// The last three bytes of an entry's data that make it whole: an end of track.
constexpr std::uint32_t kWholeEntryTail =
    std::uint32_t{seq::kEndOfTrack[1]} << 16 | std::uint32_t{seq::kEndOfTrack[2]} << 8 | seq::kEndOfTrack[3];

// Where the fields of an entry's header stand in it.
constexpr std::size_t kIdAt = 0, kResolutionAt = 2, kSizeAt = 9;

// After a signature, 00 00 that does not go on 00 01.
bool startsAPack(const unsigned char* version) {
  return version[0] == 0 && version[1] == 0 &&
         !(version[2] == seq::kSequenceVersion[2] && version[3] == seq::kSequenceVersion[3]);
}

}  // namespace

void Extractor::feed(const unsigned char* data, std::size_t n) {
  const unsigned char* end = data + n;
  while (data != end) {
    if (inEntry_) {
      data = takeEntryData(data, end);
      continue;
    }
    switch (state_) {
      case State::seeking:
      case State::dropping: data = seek(data, end); break;
      case State::header: data = takeHeader(data, end); break;
      case State::packHeader: data = takePackHeader(data, end); break;
      case State::entryHeader: data = takeEntryHeader(data, end); break;
      case State::copying: data = copy(data, end); break;
    }
  }
}

void Extractor::finish() {
  switch (state_) {
    case State::seeking:
    case State::entryHeader:  // no entry follows
      break;
    case State::header:
      std::fill(header_ + headerFill_, header_ + seq::kHeaderSize, 0);
      sink_.sequenceStart(header_);
      sink_.sequenceEnd();
      break;
    case State::packHeader: firstEntryCutShort(); break;
    case State::copying:
    case State::dropping: endSequence(); break;
  }
  state_ = State::seeking;
}

const unsigned char* Extractor::seek(const unsigned char* data, const unsigned char* end) {
  while (data != end) {
    signature_.forgetMatchErasedBy(*data);
    if (signature_.idle()) {
      data += seekingFinder().find(data, static_cast<std::size_t>(end - data));
      if (data == end) break;
    }
    if (signature_.match(*data++)) {
      if (state_ == State::dropping) endSequence();
      startSequence();
      break;
    }
  }
  return data;
}

const unsigned char* Extractor::takeHeader(const unsigned char* data, const unsigned char* end) {
  // The version's 4 bytes first: they tell a pack.
  const std::size_t upTo = headerFill_ < sizeof seq::kSequenceVersion ? sizeof seq::kSequenceVersion : seq::kHeaderSize;
  const std::size_t take = std::min(upTo - headerFill_, static_cast<std::size_t>(end - data));
  std::memcpy(header_ + headerFill_, data, take);
  headerFill_ += take;
  if (headerFill_ == sizeof seq::kSequenceVersion && startsAPack(header_)) {
    // The first entry's id came with them.
    std::memcpy(entry_, header_ + seq::kPackVersionSize, sizeof seq::kSequenceVersion - seq::kPackVersionSize);
    entryFill_ = sizeof seq::kSequenceVersion - seq::kPackVersionSize;
    state_ = State::packHeader;
  } else if (headerFill_ == seq::kHeaderSize) {
    sink_.sequenceStart(header_);
    state_ = State::copying;
  }
  return data + take;
}

const unsigned char* Extractor::takePackHeader(const unsigned char* data, const unsigned char* end) {
  // The version and the entry's fields fill the 12 header bytes, unmatched
  // as a sequence's are; the rest of the size and the first data byte are
  // matched.
  constexpr std::size_t kUnmatched = seq::kHeaderSize - seq::kPackVersionSize;
  if (entryFill_ < kUnmatched) {
    const std::size_t take = std::min(kUnmatched - entryFill_, static_cast<std::size_t>(end - data));
    std::memcpy(entry_ + entryFill_, data, take);
    entryFill_ += take;
    data += take;
  }
  if (entryFill_ < kUnmatched) return data;
  for (std::size_t at = entryFill_; at < sizeof entry_; ++at) {
    if (at == seq::kEntryHeaderSize && entryField(kSizeAt, 4) == 0) break;  // no data byte
    if (data == end) return data;
    const unsigned char byte = *data++;
    if (signature_.match(byte)) {
      firstEntryCutShort();
      startSequence();
      return data;
    }
    entry_[at] = byte;
    entryFill_ = at + 1;
  }
  startEntry(false);
  return data;
}

const unsigned char* Extractor::takeEntryHeader(const unsigned char* data, const unsigned char* end) {
  // Byte by byte through the signature matcher: a chain taken wrongly must
  // not hide a sequence that starts in what it took for a header.
  for (std::size_t at = entryFill_; data != end && at < sizeof entry_; ++at) {
    const unsigned char byte = *data++;
    if (signature_.match(byte)) {
      startSequence();
      break;
    }
    entry_[at] = byte;
    entryFill_ = at + 1;
    if (entryFill_ == seq::kEntryHeaderSize) {
      // Ids count up; a pack's entries are never empty, nor without a resolution.
      if (entryField(kIdAt, 2) != lastId_ + 1 || entryField(kSizeAt, 4) == 0 || entryField(kResolutionAt, 2) == 0) {
        state_ = State::seeking;
        break;
      }
    } else if (entryFill_ == sizeof entry_) {
      startEntry(true);
      break;
    }
  }
  return data;
}

const unsigned char* Extractor::copy(const unsigned char* data, const unsigned char* end) {
  const unsigned char* run = data;  // copied bytes not yet handed to the sink
  while (data != end) {
    // Each matcher forgets what it can, so that all three are idle again as
    // soon as the bytes allow.
    const unsigned char next = *data;
    signature_.forgetMatchErasedBy(next);
    tempo_.forgetMatchErasedBy(next);
    endOfTrack_.forgetMatchErasedBy(next);
    if (signature_.idle() && tempo_.idle() && endOfTrack_.idle()) {
      data += copyingFinder().find(data, static_cast<std::size_t>(end - data));
      if (data == end) break;
    }
    const unsigned char byte = *data++;
    if (signature_.match(byte)) {
      emit(run, data - 1);
      endSequence();
      startSequence();
      return data;
    }
    if (tempo_.match(byte)) {
      if (!emit(run, data) || !emit(&seq::kTempoLength, &seq::kTempoLength + 1)) return data;
      run = data;
    }
    if (endOfTrack_.match(byte)) {
      // Outside a pack the sequence is complete here, and ended at once, so
      // that a stream that fails further on keeps it; a pack's entry ends
      // with its data. A track refused by the last events is dropped as well.
      if (emit(run, data) && !inEntry_) {
        sink_.sequenceEnd();
        state_ = State::seeking;
      } else {
        state_ = State::dropping;
      }
      return data;
    }
  }
  emit(run, data);
  return data;
}

const unsigned char* Extractor::takeEntryData(const unsigned char* data, const unsigned char* end) {
  const unsigned char* stop = dataLeft_ < static_cast<std::uint64_t>(end - data) ? data + dataLeft_ : end;
  const unsigned char* at = state_ == State::copying ? copy(data, stop) : seek(data, stop);
  if (!inEntry_) return at;  // a signature came first
  const std::size_t n = static_cast<std::size_t>(at - data);
  for (const unsigned char* p = data + (n > 3 ? n - 3 : 0); p != at; ++p) tail_ = (tail_ << 8 | *p) & 0xFFFFFF;
  dataLeft_ -= n;
  if (dataLeft_ == 0) endEntry();
  return at;
}

void Extractor::startSequence() {
  signature_.reset();
  tempo_.reset();
  endOfTrack_.reset();
  headerFill_ = 0;
  inEntry_ = false;
  state_ = State::header;
}

void Extractor::startEntry(bool provisional) {
  const std::uint32_t size = entryField(kSizeAt, 4);
  if (size == 0) entry_[seq::kEntryHeaderSize] = 0;  // no first data byte: as if the input ended
  unsigned char header[seq::kHeaderSize];
  entryHeader(header);
  lastId_ = entryField(kIdAt, 2);
  tempo_.reset();
  endOfTrack_.reset();
  tail_ = entry_[seq::kEntryHeaderSize];
  dataLeft_ = size == 0 ? 0 : size - 1;
  provisional_ = provisional;
  inEntry_ = true;
  state_ = State::copying;
  entryFill_ = 0;
  sink_.sequenceStart(header);
  if (dataLeft_ == 0) endEntry();
}

void Extractor::firstEntryCutShort() {
  // Converted whatever its end, the fields it lacks as zeros.
  std::fill(entry_ + entryFill_, entry_ + sizeof entry_, 0);
  unsigned char header[seq::kHeaderSize];
  entryHeader(header);
  sink_.sequenceStart(header);
  sink_.sequenceEnd();
}

void Extractor::endEntry() {
  inEntry_ = false;
  if (provisional_ && tail_ != kWholeEntryTail) {
    // No entry: the pack ended before it, and the scan goes on after its data.
    sink_.sequenceDiscarded();
    state_ = State::seeking;
    return;
  }
  sink_.sequenceEnd();
  entryFill_ = 0;
  state_ = State::entryHeader;
}

void Extractor::endSequence() {
  if (inEntry_ && provisional_) {
    sink_.sequenceDiscarded();
  } else {
    sink_.sequenceEnd();
  }
  inEntry_ = false;
}

void Extractor::entryHeader(unsigned char (&header)[seq::kHeaderSize]) const {
  // As the sequence file of that one sequence reads: version, the fields,
  // and the first data byte, which the mapping drops.
  std::memcpy(header, seq::kSequenceVersion, sizeof seq::kSequenceVersion);
  std::memcpy(header + sizeof seq::kSequenceVersion, entry_ + seq::kEntryFieldsAt, seq::kEntryFieldsSize);
  header[seq::kHeaderSize - 1] = entry_[seq::kEntryHeaderSize];
}

std::uint32_t Extractor::entryField(std::size_t at, std::size_t n) const {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value = value << 8 | entry_[at + i];
  return value;
}

bool Extractor::emit(const unsigned char* from, const unsigned char* to) {
  if (from == to || sink_.events(from, static_cast<std::size_t>(to - from))) return true;
  state_ = State::dropping;
  return false;
}
