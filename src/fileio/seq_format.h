// The sequence format as the converter sees it, and the MIDI framing it is
// mapped onto.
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

namespace midi {

// "MThd" and the header length 6.
inline constexpr unsigned char kHeaderBlock[8] = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06};
// "MTrk", the length placeholder, then delta time 0 and a tempo event's start.
inline constexpr unsigned char kTrackBlock[12] = {'M',  'T',  'r',  'k',  0x00, 0x00,
                                                  0x00, 0x00, 0x00, 0xFF, 0x51, 0x03};
// Where the length placeholder stands within the track block.
inline constexpr std::size_t kLengthInTrackBlock = 4;
// 4/4 time signature; the trailing 00 is the delta time of the first copied event.
inline constexpr unsigned char kTimeSignatureBlock[8] = {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x0F, 0x00};
// The largest track a 4-byte length field holds.
inline constexpr long long kMaxTrackLength = 0xFFFFFFFFLL;

}  // namespace midi
