// The sequence format as the converter sees it: the bytes it recognises in
// any input, and what it repairs. The MIDI framing it is mapped onto is in
// midi_format.h.
#pragma once

#include <cstddef>

namespace seq {

// Starts every sequence, wherever it stands in a file.
inline constexpr unsigned char kSignature[4] = {'p', 'Q', 'E', 'S'};
// The bytes after a signature that the MIDI header and track prologue take.
inline constexpr std::size_t kHeaderSize = 12;
// A tempo event, which in this format lacks its length byte...
inline constexpr unsigned char kTempo[2] = {0xFF, 0x51};
// ...that the copy inserts after it.
inline constexpr unsigned char kTempoLength = 0x03;
// The end of track, with the 00 of its delta time in front.
inline constexpr unsigned char kEndOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};

}  // namespace seq
