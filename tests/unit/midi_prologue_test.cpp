/*
 * Checks a track's length arithmetic without writing a file: the length from the field's position
 * and the output's size, and its four-byte encoding.
 */
#include "fileio/midi_prologue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(MidiPrologue, TrackLengthFieldIsBigEndianUpToWhatItHolds) {
  const struct {
    // 64 bits wide, since the largest case, 0xFFFFFFFF, overflows a signed 32-bit integer.
    std::int64_t length;
    Bytes field;
  } cases[] = {
      {0, {0x00, 0x00, 0x00, 0x00}},
      {16, {0x00, 0x00, 0x00, 0x10}},
      {0x01020304, {0x01, 0x02, 0x03, 0x04}},
      {midi::kMaxTrackLength, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    const midi::LengthField field = midi::lengthField(c.length);
    EXPECT_EQ(Bytes(field.begin(), field.end()), c.field) << c.length;
  }
}

TEST(MidiPrologue, TrackCountsEveryByteAfterItsLengthField) {
  // The prologue alone: the tempo event, its fields and the time signature.
  EXPECT_EQ(midi::trackLength(midi::kLengthFieldAt, midi::kPrologueSize), 16);
  // The 22 bytes through the field's end don't count: 38 + 1024 - 22 = 1040.
  EXPECT_EQ(midi::trackLength(midi::kLengthFieldAt, midi::kPrologueSize + 1024), 16 + 1024);
}

}  // namespace
