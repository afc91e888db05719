#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fileio/file.h"
#include "test_support.h"

namespace {

// The 38 bytes every output starts with, for the 12 sequence header bytes
// h[0..11] and the given track length.
Bytes prologue(const Bytes& h, unsigned long trackLength) {
  return concat({
      {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06},
      {h[0], h[1], h[2], h[3], h[4], h[5]},
      {'M', 'T', 'r', 'k'},
      {static_cast<unsigned char>(trackLength >> 24), static_cast<unsigned char>(trackLength >> 16),
       static_cast<unsigned char>(trackLength >> 8), static_cast<unsigned char>(trackLength)},
      {0x00, 0xFF, 0x51, 0x03},
      {h[6], h[7], h[8], h[9]},
      {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x0F, 0x00},
  });
}

// Sequence header after "pQES": version 1, resolution 0x01E0, tempo 0x07A120,
// numerator 04, denominator 02; every byte differs so a misplaced one shows.
const Bytes kHeader = {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04, 0x02, 0x91};

class MidiFramingTest : public TempDirTest {
 protected:
  // Frames an output from input bytes, writes events after the prologue, and
  // returns the finished file.
  Bytes frame(const Bytes& input, const Bytes& events, Bytes* restOfInput = nullptr) {
    writeBytes(path("in.seq"), input);
    {
      File source(path("in.seq"), onDisk());
      source.open("rb");
      File output(path("out.mid"), onDisk(FileContext::kDefaultBufferSize, maxTrackLength_));
      output.open("wb");
      output.midStart(source);
      if (!events.empty()) output.write(events.data(), events.size());
      output.midEnd();
      if (restOfInput) {
        unsigned char byte;
        while (source.read(&byte, 1)) restOfInput->push_back(byte);
      }
    }
    return readBytes(path("out.mid"));
  }

  std::int64_t maxTrackLength_ = midi::kMaxTrackLength;  // the outputs'
};

TEST_F(MidiFramingTest, WritesPrologueFromTwelveHeaderBytes) {
  Bytes rest;
  const Bytes out = frame(concat({kHeader, {0x60, 0x90}}), {}, &rest);
  EXPECT_EQ(out, prologue(kHeader, 16));
  EXPECT_EQ(rest, (Bytes{0x60, 0x90})) << "the source must advance by exactly 12 bytes";
}

TEST_F(MidiFramingTest, TrackLengthCountsPrologueAndEvents) {
  const Bytes events(1024, 0x40);
  const Bytes out = frame(kHeader, events);
  ASSERT_EQ(out.size(), 38u + 1024u);
  EXPECT_EQ(Bytes(out.begin() + 18, out.begin() + 22), (Bytes{0x00, 0x00, 0x04, 0x10}));
  EXPECT_EQ(Bytes(out.begin() + 38, out.end()), events);
}

TEST_F(MidiFramingTest, HeaderCutShortByEndOfInputIsPaddedWithZeros) {
  for (size_t supplied : {0u, 5u, 8u, 11u}) {
    Bytes padded(kHeader.begin(), kHeader.begin() + supplied);
    const Bytes input = padded;
    padded.resize(12, 0x00);
    EXPECT_EQ(frame(input, {}), prologue(padded, 16)) << supplied << " header bytes supplied";
  }
}

TEST_F(MidiFramingTest, TrackTooLongForItsLengthFieldIsRefusedBeforeItIsWritten) {
  // 16 prologue bytes plus 4 event bytes make a track of 20.
  maxTrackLength_ = 20;
  EXPECT_EQ(frame(kHeader, {1, 2, 3, 4}), concat({prologue(kHeader, 20), {1, 2, 3, 4}}));

  testing::internal::CaptureStderr();
  EXPECT_EQ(thrownText([&] { frame(kHeader, {1, 2, 3, 4, 5}); }), "File::write");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), path("out.mid") + ": track too long for a MIDI file\n");
  // Never a wrapped or clipped length: the write that would pass the limit
  // writes nothing, and the field keeps its placeholder.
  const Bytes out = readBytes(path("out.mid"));
  ASSERT_EQ(out.size(), 38u);
  EXPECT_EQ(Bytes(out.begin() + 18, out.begin() + 22), (Bytes{0, 0, 0, 0}));
}

TEST_F(MidiFramingTest, ATrackAtTheLimitIsWrittenAndOneByteOverIsRefused) {
  // A limit the field is patched at in the buffer, one past the buffer
  // (patched by a seek), and one that fills all four bytes of the field.
  for (const std::int64_t limit :
       {std::int64_t{20}, std::int64_t{FileContext::kDefaultBufferSize} + 7, std::int64_t{0x01020304}}) {
    maxTrackLength_ = limit;
    const Bytes atLimit(static_cast<std::size_t>(limit - 16), 0x40);  // after the 16 prologue bytes
    const Bytes out = frame(kHeader, atLimit);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(22 + limit)) << limit;
    EXPECT_EQ(Bytes(out.begin() + 18, out.begin() + 22),
              (Bytes{static_cast<unsigned char>(limit >> 24), static_cast<unsigned char>(limit >> 16),
                     static_cast<unsigned char>(limit >> 8), static_cast<unsigned char>(limit)}))
        << limit;

    Bytes overLimit = atLimit;
    overLimit.push_back(0x40);
    testing::internal::CaptureStderr();
    EXPECT_EQ(thrownText([&] { frame(kHeader, overLimit); }), "File::write") << limit;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path("out.mid") + ": track too long for a MIDI file\n") << limit;
  }
}

}  // namespace
