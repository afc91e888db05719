// The sector stage on byte arrays: which inputs it takes for raw images, what
// data it hands on from each kind of sector and from a cut-short image, that
// every other input passes as it is, and that where the spans it is fed
// begin and end changes nothing.
#include "convert/sector_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "convert/input_kinds.h"
#include "convert/raw_image.h"
#include "raw_image.h"
#include "test_support.h"

namespace {

using raw::Kind;

class Collected : public DataSink {
 public:
  Bytes bytes;
  std::vector<ByteSpan> calls;
  void data(const unsigned char* from, std::size_t n) override {
    EXPECT_NE(n, 0u);
    bytes.insert(bytes.end(), from, from + n);
    calls.push_back({from, n});
  }
};

// The sector size the scan tells from the input's first bytes, as it sees them.
std::size_t sectorSizeOf(const Bytes& input) {
  return rawImageSectorSize(input.data(), std::min(input.size(), kProbeSize), input.size() <= kProbeSize);
}

// What the scan hands on from input fed in pieces of the given size: a raw
// image's data through the stage, any other input as it is.
Bytes handedOn(const Bytes& input, std::size_t piece) {
  const std::size_t sectorSize = sectorSizeOf(input);
  if (sectorSize == 0) return input;
  Collected sink;
  SectorStage stage(sink, sectorSize);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    stage.feed(input.data() + at, std::min(piece, input.size() - at));
  }
  return sink.bytes;
}

// Pieces that cut the input at every kind of place: inside the sync, the
// header, the subheader and the data, at sector edges and off them.
const std::size_t kPieces[] = {1, 5, 16, 23, 24, 100, 2047, 2352, 2353, 2448, 2460, 4096, 1 << 20};

void expectHandedOn(const Bytes& input, const Bytes& expected, const std::string& what) {
  for (std::size_t piece : kPieces) {
    EXPECT_EQ(handedOn(input, piece), expected) << what << ", pieces of " << piece;
  }
}

Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

TEST(SectorStageTest, HandsOnTheDataOfDataSectorsOnly) {
  const Bytes data = randomBytes(5 * raw::kData + 700, 1);
  const Bytes whole = raw::padded(data);
  struct Case {
    const char* what;
    std::vector<Kind> kinds;
    bool subchannel;
  };
  const Case cases[] = {
      {"mode 1", {Kind::mode1}, false},
      {"mode 2 form 1", {Kind::form1}, false},
      {"mixed with form 2, audio and mode 0",
       {Kind::form1, Kind::form2, Kind::mode1, Kind::audio, Kind::form1, Kind::mode0, Kind::audio},
       false},
      {"2448-byte sectors", {Kind::form1}, true},
      {"2448-byte sectors, mixed", {Kind::mode1, Kind::form2, Kind::form1, Kind::mode0}, true},
      // Without a sync at 2352 or 2448 the second sector leaves the usual size.
      {"second sector audio", {Kind::form1, Kind::audio, Kind::audio, Kind::form1}, false},
  };
  for (const Case& c : cases) {
    expectHandedOn(raw::image(data, c.kinds, c.subchannel), whole, c.what);
  }
  expectHandedOn(raw::sector(Kind::mode1, Bytes(data.begin(), data.begin() + raw::kData), 0),
                 Bytes(data.begin(), data.begin() + raw::kData), "one sector");
}

TEST(SectorStageTest, ACutShortImageGivesTheDataOfItsLastSectorOnceTheHeaderIsWhole) {
  const Bytes data = randomBytes(2 * raw::kData, 2);
  const Bytes first(data.begin(), data.begin() + raw::kData);
  struct Case {
    const char* what;
    Kind kind;
    std::size_t kept;     // bytes of the second sector
    std::size_t givenOf;  // of its data given
  };
  const Case cases[] = {
      {"mode 1, cut in the sync", Kind::mode1, 7, 0},
      {"mode 1, cut in the header", Kind::mode1, 15, 0},
      {"mode 1, header whole", Kind::mode1, 16, 0},
      {"mode 1, cut in the data", Kind::mode1, 17, 1},
      {"mode 1, cut in the error correction", Kind::mode1, 2100, raw::kData},
      {"form 1, header whole", Kind::form1, 16, 0},
      {"form 1, cut in the subheader", Kind::form1, 23, 0},
      {"form 1, cut in the data", Kind::form1, 24 + 1000, 1000},
      {"form 1, cut in the error correction", Kind::form1, 24 + raw::kData + 3, raw::kData},
  };
  for (const Case& c : cases) {
    Bytes input = raw::image(data, {c.kind});
    input.resize(raw::kSector + c.kept);
    expectHandedOn(input, concat({first, Bytes(data.begin() + raw::kData, data.begin() + raw::kData + c.givenOf)}),
                   c.what);
  }
  Bytes shortFirst = raw::sector(Kind::form1, first, 0);
  shortFirst.resize(24 + 10);
  expectHandedOn(shortFirst, Bytes(first.begin(), first.begin() + 10), "the first sector cut in its data");
}

TEST(SectorStageTest, EveryOtherInputPassesAsItIs) {
  const Bytes image = raw::image(randomBytes(3 * raw::kData, 3), {Kind::form1});
  auto withByte = [&](std::size_t at, unsigned char value) {
    Bytes changed = image;
    changed[at] = value;
    return changed;
  };
  struct Case {
    const char* what;
    Bytes input;
  };
  const Case cases[] = {
      {"empty", {}},
      {"sync with mode 0", withByte(15, 0)},
      {"sync with mode 3", withByte(15, 3)},
      {"sync broken in its first byte", withByte(0, 0x01)},
      {"sync broken in its last byte", withByte(11, 0xFF)},
      {"cut before the mode", Bytes(image.begin(), image.begin() + 15)},
      {"an .iso", randomBytes(3 * raw::kData, 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(sectorSizeOf(c.input), 0u) << c.what;
}

TEST(SectorStageTest, SectorSizeFromTheSecondSectorsSync) {
  const Bytes data = randomBytes(raw::kData * 3, 5);
  const Bytes usual = raw::image(data, {Kind::form1});
  const Bytes subchannel = raw::image(data, {Kind::form1}, true);
  EXPECT_EQ(rawImageSectorSize(usual.data(), usual.size(), true), raw::kSector);
  EXPECT_EQ(rawImageSectorSize(subchannel.data(), subchannel.size(), true), raw::kSubchannelSector);
  // Sync at both places: the usual size.
  Bytes both = usual;
  std::copy(usual.begin(), usual.begin() + 12, both.begin() + raw::kSubchannelSector);
  EXPECT_EQ(rawImageSectorSize(both.data(), both.size(), true), raw::kSector);
  // An image shorter than the place of the second sync at 2448: the usual size.
  EXPECT_EQ(rawImageSectorSize(subchannel.data(), 2459, true), raw::kSector);
  EXPECT_EQ(rawImageSectorSize(usual.data(), 2364, true), raw::kSector);
  EXPECT_EQ(rawImageSectorSize(usual.data(), 15, true), 0u);
}

TEST(SectorStageTest, DataIsHandedOnWhereItLiesOneCallPerSector) {
  const Bytes data = randomBytes(raw::kData * 8, 6);
  const Bytes input = raw::image(data, {Kind::form1, Kind::form2, Kind::mode1});
  Collected sink;
  SectorStage stage(sink, raw::kSector);
  stage.feed(input.data(), input.size());
  ASSERT_EQ(sink.bytes, data);
  ASSERT_EQ(sink.calls.size(), 8u);
  for (std::size_t i = 0; i < sink.calls.size(); ++i) {
    EXPECT_GE(sink.calls[i].data, input.data());
    EXPECT_LE(sink.calls[i].data + sink.calls[i].size, input.data() + input.size());
  }
}

}  // namespace
