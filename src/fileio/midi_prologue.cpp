/*
 * Lays fixed MIDI blocks and slices of a sequence header end to end, and encodes a track length as
 * big-endian bytes.
 */
#include "fileio/midi_prologue.h"

#include <algorithm>
#include <iterator>

namespace midi {

Prologue prologue(const unsigned char (&header)[seq::kHeaderSize]) {
  Prologue out{};
  unsigned char* at = out.data();
  at = std::copy(std::begin(kHeaderBlock), std::end(kHeaderBlock), at);
  at = std::copy(header, header + kHeaderFieldsSize, at);
  at = std::copy(std::begin(kTrackBlock), std::end(kTrackBlock), at);
  at = std::copy(header + kTempoFieldsAt, header + kTempoFieldsAt + kTempoFieldsSize, at);
  std::copy(std::begin(kTimeSignatureBlock), std::end(kTimeSignatureBlock), at);
  return out;
}

LengthField lengthField(std::int64_t length) {
  LengthField field{};
  for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
    // The highest byte goes first: a length of 0x1234 is shifted by 24, 16, 8 and 0 bits, giving
    // 00 00 12 34.
    field[i] = static_cast<unsigned char>(length >> (8 * (kLengthFieldSize - 1 - i)));
  }
  return field;
}

}  // namespace midi
