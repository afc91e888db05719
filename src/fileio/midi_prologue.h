// Where the sequence header's bytes go in an output's first bytes, the MIDI
// header chunk and the track's prologue, and how the track's length field
// is kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "fileio/midi_format.h"
#include "fileio/seq_format.h"

namespace midi {

// The header chunk takes the sequence header's first bytes as they stand:
// format, track count and division.
inline constexpr std::size_t kHeaderFieldsSize = 6;
// The tempo event takes the next: the tempo, then the delta time before the
// time signature. The denominator and first event byte after them are
// replaced by the time signature's closing 00.
inline constexpr std::size_t kTempoFieldsAt = kHeaderFieldsSize;
inline constexpr std::size_t kTempoFieldsSize = 4;
static_assert(kTempoFieldsAt + kTempoFieldsSize <= seq::kHeaderSize);

// The track's length field: big-endian, counting every byte after it.
inline constexpr std::size_t kLengthFieldSize = 4;
inline constexpr std::size_t kLengthFieldAt = sizeof kHeaderBlock + kHeaderFieldsSize + kLengthInTrackBlock;
// Where the bytes the track length counts begin.
inline constexpr std::size_t kTrackAt = kLengthFieldAt + kLengthFieldSize;
inline constexpr std::size_t kPrologueSize =
    sizeof kHeaderBlock + kHeaderFieldsSize + sizeof kTrackBlock + kTempoFieldsSize + sizeof kTimeSignatureBlock;

using Prologue = std::array<unsigned char, kPrologueSize>;
using LengthField = std::array<unsigned char, kLengthFieldSize>;

// The bytes an output starts with for this sequence header, the length
// field a placeholder of zeros.
Prologue prologue(const unsigned char (&header)[seq::kHeaderSize]);

// The length of a track whose field stands at fieldAt in a file of fileSize bytes.
constexpr std::int64_t trackLength(std::int64_t fieldAt, std::int64_t fileSize) {
  return fileSize - fieldAt - static_cast<std::int64_t>(kLengthFieldSize);
}

// The field for a track of length bytes, at most kMaxTrackLength.
LengthField lengthField(std::int64_t length);

}  // namespace midi
