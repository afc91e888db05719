// The Standard MIDI File framing each sequence is written in: the fixed
// blocks of the header chunk and of the track prologue.
#pragma once

#include <cstddef>

namespace midi {

// "MThd" and the header length 6.
inline constexpr unsigned char kHeaderBlock[8] = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06};
// "MTrk", the length placeholder, then delta time 0 and a tempo event's start.
inline constexpr unsigned char kTrackBlock[12] = {'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x51, 0x03};
// Where the length placeholder stands within the track block.
inline constexpr std::size_t kLengthInTrackBlock = 4;
// 4/4 time signature; the trailing 00 is the delta time of the first copied event.
inline constexpr unsigned char kTimeSignatureBlock[8] = {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x0F, 0x00};
// The largest track a 4-byte length field holds.
inline constexpr long long kMaxTrackLength = 0xFFFFFFFFLL;

}  // namespace midi
