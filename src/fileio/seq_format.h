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
// A sequence file's version, the first header bytes; the positional mapping
// makes them format 0 and one track.
inline constexpr unsigned char kSequenceVersion[4] = {0x00, 0x00, 0x00, 0x01};
// A pack of sequences has a 2-byte version 00 00 (and so never starts as a
// sequence file does), then one entry per sequence, back to back: a header
// of id (2), resolution (2), tempo (3), numerator, denominator and data size
// (4, big-endian), then the data, the event stream.
inline constexpr std::size_t kPackVersionSize = 2;
inline constexpr std::size_t kEntryHeaderSize = 13;
// Where the fields a sequence file's header holds too (resolution, tempo,
// numerator, denominator) stand within an entry's header, and how many bytes they take.
inline constexpr std::size_t kEntryFieldsAt = 2;
inline constexpr std::size_t kEntryFieldsSize = 7;
// A tempo event, which in this format lacks its length byte...
inline constexpr unsigned char kTempo[2] = {0xFF, 0x51};
// ...that the copy inserts after it.
inline constexpr unsigned char kTempoLength = 0x03;
// The end of track, with the 00 of its delta time in front.
inline constexpr unsigned char kEndOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};

}  // namespace seq
