// The extractor on byte arrays: what it reports for each rule of the scan, and
// that where the spans it is fed begin and end changes nothing.
#include "convert/extractor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Writes down what an extractor reports: "found", "header", then each
// sequence's events gathered, then "end". It takes at most limit event bytes
// of a sequence, as an output refuses a track too long.
class Transcript : public SequenceSink {
 public:
  struct Sequence {
    Bytes header;
    Bytes events;
    bool refused = false;
    bool ended = false;
    bool operator==(const Sequence& o) const {
      return header == o.header && events == o.events && refused == o.refused && ended == o.ended;
    }
  };
  std::vector<Sequence> sequences;
  std::size_t limit = SIZE_MAX;

  void sequenceFound() override {
    if (!sequences.empty()) {
      EXPECT_TRUE(sequences.back().ended) << "found before the last one ended";
    }
    sequences.emplace_back();
  }
  void header(const unsigned char (&bytes)[seq::kHeaderSize]) override {
    ASSERT_FALSE(sequences.empty());
    EXPECT_TRUE(sequences.back().header.empty()) << "second header";
    sequences.back().header.assign(bytes, bytes + seq::kHeaderSize);
  }
  bool events(const unsigned char* bytes, std::size_t n) override {
    EXPECT_FALSE(sequences.empty());
    if (sequences.empty()) return false;
    Sequence& sequence = sequences.back();
    EXPECT_EQ(sequence.header.size(), seq::kHeaderSize) << "events before the header";
    EXPECT_FALSE(sequence.refused) << "events after a refusal";
    EXPECT_NE(n, 0u);
    if (sequence.events.size() + n > limit) return !(sequence.refused = true);
    sequence.events.insert(sequence.events.end(), bytes, bytes + n);
    return true;
  }
  void sequenceEnd() override {
    ASSERT_FALSE(sequences.empty());
    EXPECT_EQ(sequences.back().header.size(), seq::kHeaderSize) << "ended without a header";
    sequences.back().ended = true;
  }
};

// Feeds input in spans of the given lengths (the last one repeated), then
// finishes; the sink takes at most limit event bytes of a sequence.
std::vector<Transcript::Sequence> extract(const Bytes& input, const std::vector<std::size_t>& spans,
                                          std::size_t limit = SIZE_MAX) {
  Transcript transcript;
  transcript.limit = limit;
  Extractor extractor(transcript);
  std::size_t at = 0;
  for (std::size_t i = 0; at < input.size(); ++i) {
    const std::size_t n = std::min(spans[std::min(i, spans.size() - 1)], input.size() - at);
    extractor.feed(input.data() + at, n);
    at += n;
  }
  extractor.finish();
  return transcript.sequences;
}

const Bytes kSig = {'p', 'Q', 'E', 'S'};
const Bytes kHead = {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04, 0x02, 0x99};

TEST(ExtractorTest, FollowsEachRuleOfTheScan) {
  struct Case {
    const char* what;
    Bytes input;
    std::vector<Bytes> events;  // per sequence found
    Bytes header = kHead;       // of every sequence found
  };
  const Case cases[] = {
      {"no signature", {'p', 'Q', 'E', 0x00, 0xFF, 0x51}, {}},
      {"signature at the very end", concat({{1, 2}, kSig, kHead}), {{}}},
      {"tempo gets its length byte", concat({kSig, kHead, {0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20}}),
       {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}},
      {"FF FF 51 still gets it", concat({kSig, kHead, {0xFF, 0xFF, 0x51}}), {{0xFF, 0xFF, 0x51, 0x03}}},
      {"bytes after the end of track are dropped",
       concat({kSig, kHead, {0x3C, 0x00, 0xFF, 0x2F, 0x00, 0xAA, 0xFF, 0x51}}),
       {{0x3C, 0x00, 0xFF, 0x2F, 0x00}}},
      {"an even run of zeros before FF 2F 00 ends the track too",
       concat({kSig, kHead, {0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00, 0xAA}}),
       {{0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}}},
      {"without an end of track the next signature's first three bytes are kept",
       concat({kSig, kHead, {0x40, 0x41}, kSig, kHead, {0x42}}), {{0x40, 0x41, 'p', 'Q', 'E'}, {0x42}}},
      {"after an end of track the next signature is found",
       concat({kSig, kHead, {0x00, 0xFF, 0x2F, 0x00, 'p'}, kSig, kHead}), {{0x00, 0xFF, 0x2F, 0x00}, {}}},
      {"a stray p before the signature", concat({{'p', 'p', 'Q', 'E', 'S'}, kHead, {0x01}}), {{0x01}}},
      {"a signature inside a header is header bytes",
       concat({kSig, {0x00, 0x00, 0x00, 0x01, 'p', 'Q', 'E', 'S', 0x07, 0xA1, 0x20, 0x04}, {0x05}}),
       {{0x05}},
       {0x00, 0x00, 0x00, 0x01, 'p', 'Q', 'E', 'S', 0x07, 0xA1, 0x20, 0x04}},
  };
  for (const Case& c : cases) {
    const auto found = extract(c.input, {c.input.size() + 1});
    ASSERT_EQ(found.size(), c.events.size()) << c.what;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_TRUE(found[i].ended) << c.what;
      EXPECT_EQ(found[i].header, c.header) << c.what;
      EXPECT_EQ(found[i].events, c.events[i]) << c.what << ", sequence " << i;
    }
  }
}

TEST(ExtractorTest, HeaderCutShortByTheEndIsPaddedWithZeros) {
  const auto found = extract(concat({kSig, {0x00, 0x00, 0x00, 0x01, 0x01}}), {3});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].header, (Bytes{0x00, 0x00, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(found[0].events.empty());
  EXPECT_TRUE(found[0].ended);
}

TEST(ExtractorTest, EventsTheSinkRefusesAreDroppedUpToTheNextSignature) {
  // The sink takes 8 event bytes of a sequence and refuses the rest, as an
  // output refuses a runaway track; what follows the refusal is dropped (an
  // end of track, a tempo event in it) and later sequences are found whole.
  // Where a refused sequence stopped depends on the spans; that it was
  // refused does not.
  const Bytes small = {0x01, 0x02, 0x03, 'p', 'Q', 'E'};  // as a sequence ended by the next signature
  const Bytes refused;                                     // stands for the events of a refused sequence
  struct Case {
    const char* what;
    Bytes input;
    std::vector<Bytes> events;
  };
  const Case cases[] = {
      {"a runaway track, then a sequence",
       concat({kSig, kHead, Bytes(50, 0x40), {0x00, 0xFF, 0x2F, 0x00, 0xFF, 0x51}, kSig, kHead, {0x01}}),
       {refused, {0x01}}},
      {"refused at a tempo event's length byte",
       concat({kSig, kHead, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0xFF, 0x51, 0x07}, kSig, kHead, {0x01}}),
       {refused, {0x01}}},
      {"refused up to the end of the input", concat({kSig, kHead, {0x01, 0x02, 0x03}, kSig, kHead, Bytes(9, 0x40)}),
       {small, refused}},
      {"refused by the first three bytes of the signature that ends it",
       concat({kSig, kHead, Bytes(6, 0x40), kSig, kHead, {0x01}}), {refused, {0x01}}},
  };
  for (const Case& c : cases) {
    for (std::size_t span : {std::size_t{1}, std::size_t{3}, c.input.size()}) {
      const auto found = extract(c.input, {span}, 8);
      ASSERT_EQ(found.size(), c.events.size()) << c.what << ", spans of " << span;
      for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_TRUE(found[i].ended) << c.what;
        EXPECT_EQ(found[i].header, kHead) << c.what;
        EXPECT_EQ(found[i].refused, c.events[i].empty()) << c.what << ", sequence " << i << ", spans of " << span;
        if (!found[i].refused) {
          EXPECT_EQ(found[i].events, c.events[i]) << c.what << ", sequence " << i;
        }
      }
    }
  }
}

TEST(ExtractorTest, WhereTheSpansBreakChangesNothing) {
  // Dense with the patterns and their fragments, so that spans cut them everywhere.
  const Bytes pieces[] = {kSig, {'p'}, {'p', 'Q'}, {'p', 'Q', 'E'}, {0x00, 0xFF, 0x2F, 0x00}, {0x00},
                          {0x00, 0xFF}, {0x00, 0xFF, 0x2F}, {0xFF, 0x51}, {0xFF}, {0x51}, {0x20, 0x21, 0x22}};
  std::mt19937 random(9);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 20; ++round) {
    Bytes input = kSig;
    for (int i = 0; i < 300; ++i) input = concat({input, pieces[pick(random)]});
    const auto whole = extract(input, {input.size()});
    for (std::size_t span = 1; span <= 40; ++span) {
      ASSERT_EQ(extract(input, {span}), whole) << "round " << round << ", spans of " << span;
    }
    std::uniform_int_distribution<std::size_t> length(1, 70);
    std::vector<std::size_t> spans;
    for (int i = 0; i < 200; ++i) spans.push_back(length(random));
    ASSERT_EQ(extract(input, spans), whole) << "round " << round << ", random spans";
  }
}

}  // namespace

TEST(ExtractorTest, ASequenceEndsAtItsEndOfTrackBeforeWhatFollowsIsFed) {
  // A stream that fails after the end of track keeps the sequence whole.
  Transcript transcript;
  Extractor extractor(transcript);
  const Bytes input = concat({kSig, kHead, {0x3C, 0x00, 0xFF, 0x2F, 0x00}});
  extractor.feed(input.data(), input.size());
  ASSERT_EQ(transcript.sequences.size(), 1u);
  EXPECT_TRUE(transcript.sequences[0].ended);
  // A track the sink refuses only at its end of track still ends once, at the next signature.
  Transcript refusing;
  refusing.limit = 2;
  Extractor refused(refusing);
  const Bytes twice = concat({input, input});
  refused.feed(twice.data(), twice.size());
  ASSERT_EQ(refusing.sequences.size(), 2u);
  EXPECT_TRUE(refusing.sequences[0].refused && refusing.sequences[0].ended);
  EXPECT_FALSE(refusing.sequences[1].ended);
}
