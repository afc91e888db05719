// The extractor on byte arrays: what it reports for each rule of the scan, and
// that where the spans it is fed begin and end changes nothing.
#include "convert/extractor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Writes down what an extractor reports: each sequence's header, its events
// gathered, and how it ended. It takes at most limit event bytes of a
// sequence, as an output refuses a track too long.
class Transcript : public SequenceSink {
 public:
  // What is known of one reported sequence. A sequence still open has neither ended nor discarded
  // set, and a closed one has exactly one of them. Being refused is separate: a refused sequence
  // still gets its end reported, so refused and ended can both be true.
  struct Sequence {
    Bytes header;
    Bytes events;
    bool refused = false;
    bool ended = false;
    bool discarded = false;
    // Compares the flags as well as the bytes, so two runs with equal events but different endings
    // count as different. The comparisons of whole vectors below rest on it.
    bool operator==(const Sequence& o) const {
      return header == o.header && events == o.events && refused == o.refused && ended == o.ended &&
             discarded == o.discarded;
    }
  };
  // In the order they started. The last one is where events and endings go.
  std::vector<Sequence> sequences;
  // The default refuses nothing, as no sum of sizes can exceed SIZE_MAX.
  std::size_t limit = SIZE_MAX;

  // The parameter is a reference to an array of exactly kHeaderSize bytes, so the extractor must
  // hand over a full header, padded if need be. The previous sequence must be closed by now, since
  // from here on back() is the new one.
  void sequenceStart(const unsigned char (&bytes)[seq::kHeaderSize]) override {
    if (!sequences.empty()) {
      EXPECT_TRUE(sequences.back().ended || sequences.back().discarded) << "started before the last one ended";
    }
    sequences.emplace_back();
    sequences.back().header.assign(bytes, bytes + seq::kHeaderSize);
  }
  // Takes a run of event bytes whole or not at all. With a limit of 8, runs of 3 are taken twice
  // and the third is refused, leaving 6 bytes, while a single run of 50 is refused with none
  // stored.
  bool events(const unsigned char* bytes, std::size_t n) override {
    EXPECT_FALSE(sequences.empty());
    // EXPECT_FALSE records the failure but goes on, and back() on an empty vector is undefined, so
    // this returns. An ASSERT macro cannot stand here, as it returns without a value and needs a
    // void function.
    if (sequences.empty()) return false;
    Sequence& sequence = sequences.back();
    EXPECT_FALSE(sequence.ended || sequence.discarded) << "events after the end";
    EXPECT_FALSE(sequence.refused) << "events after a refusal";
    EXPECT_NE(n, 0u);
    // The assignment sets the flag and yields true, so the negation returns false, which tells the
    // extractor to send no more events of this sequence.
    if (sequence.events.size() + n > limit) return !(sequence.refused = true);
    sequence.events.insert(sequence.events.end(), bytes, bytes + n);
    return true;
  }
  void sequenceEnd() override {
    // Leaves the function when nothing was started, so that back() below has an element.
    ASSERT_FALSE(sequences.empty());
    EXPECT_EQ(sequences.back().header.size(), seq::kHeaderSize) << "ended without a header";
    EXPECT_FALSE(sequences.back().ended || sequences.back().discarded) << "ended twice";
    sequences.back().ended = true;
  }
  void sequenceDiscarded() override {
    ASSERT_FALSE(sequences.empty());
    EXPECT_FALSE(sequences.back().ended || sequences.back().discarded) << "ended twice";
    sequences.back().discarded = true;
  }
};

// Feeds input in spans of the given lengths (the last one repeated), then
// finishes; the sink takes at most limit event bytes of a sequence.
std::vector<Transcript::Sequence> extract(const Bytes& input, const std::vector<std::size_t>& spans,
                                          std::size_t limit = SIZE_MAX) {
  // The extractor holds on to this sink and reports into it during feed() and finish(), so the
  // transcript is declared first and outlives it.
  Transcript transcript;
  transcript.limit = limit;
  Extractor extractor(transcript);
  std::size_t at = 0;
  for (std::size_t i = 0; at < input.size(); ++i) {
    // Past the end of the list the last length is used again, and the final span is cut to what is
    // left: 10 bytes with spans {3} go in as 3, 3, 3 and 1. The list must not be empty, and its
    // last length must not be 0, or the loop would never advance.
    const std::size_t n = std::min(spans[std::min(i, spans.size() - 1)], input.size() - at);
    extractor.feed(input.data() + at, n);
    at += n;
  }
  // Closes a sequence still open at the end of the input. Tests that look at the state before that
  // drive the extractor themselves.
  extractor.finish();
  return transcript.sequences;
}

const Bytes kSig = {'p', 'Q', 'E', 'S'};
const Bytes kHead = {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04, 0x02, 0x99};

TEST(ExtractorTest, FollowsEachRuleOfTheScan) {
  struct Case {
    const char* what;
    Bytes input;
    // The number of elements is also the number of sequences expected: {} means none is found,
    // {{}} means one without events.
    std::vector<Bytes> events;  // per sequence found
    Bytes header = kHead;       // of every sequence found
  };
  // In the second case 2 stray bytes, 4 of signature and 12 of header use up the input, so one
  // sequence is found with no events. Where a signature ends a sequence, its p, Q and E count as
  // events and its S does not: 40 41 becomes 40 41 p Q E.
  const Case cases[] = {
      {"no signature", {'p', 'Q', 'E', 0x00, 0xFF, 0x51}, {}},
      {"signature at the very end", concat({{1, 2}, kSig, kHead}), {{}}},
      {"tempo gets its length byte",
       concat({kSig, kHead, {0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20}}),
       {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}},
      {"FF FF 51 still gets it", concat({kSig, kHead, {0xFF, 0xFF, 0x51}}), {{0xFF, 0xFF, 0x51, 0x03}}},
      {"bytes after the end of track are dropped",
       concat({kSig, kHead, {0x3C, 0x00, 0xFF, 0x2F, 0x00, 0xAA, 0xFF, 0x51}}),
       {{0x3C, 0x00, 0xFF, 0x2F, 0x00}}},
      {"an even run of zeros before FF 2F 00 ends the track too",
       concat({kSig, kHead, {0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00, 0xAA}}),
       {{0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}}},
      {"without an end of track the next signature's first three bytes are kept",
       concat({kSig, kHead, {0x40, 0x41}, kSig, kHead, {0x42}}),
       {{0x40, 0x41, 'p', 'Q', 'E'}, {0x42}}},
      {"after an end of track the next signature is found",
       concat({kSig, kHead, {0x00, 0xFF, 0x2F, 0x00, 'p'}, kSig, kHead}),
       {{0x00, 0xFF, 0x2F, 0x00}, {}}},
      {"a stray p before the signature", concat({{'p', 'p', 'Q', 'E', 'S'}, kHead, {0x01}}), {{0x01}}},
      {"a signature inside a header is header bytes",
       concat({kSig, {0x00, 0x00, 0x00, 0x01, 'p', 'Q', 'E', 'S', 0x07, 0xA1, 0x20, 0x04}, {0x05}}),
       {{0x05}},
       {0x00, 0x00, 0x00, 0x01, 'p', 'Q', 'E', 'S', 0x07, 0xA1, 0x20, 0x04}},
  };
  for (const Case& c : cases) {
    const auto found = extract(c.input, {c.input.size() + 1});
    // Stops the test on a wrong count, as the loop below indexes c.events by the sequences found.
    ASSERT_EQ(found.size(), c.events.size()) << c.what;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_TRUE(found[i].ended) << c.what;
      EXPECT_EQ(found[i].header, c.header) << c.what;
      EXPECT_EQ(found[i].events, c.events[i]) << c.what << ", sequence " << i;
    }
  }
}

TEST(ExtractorTest, HeaderCutShortByTheEndIsPaddedWithZeros) {
  // Spans of 3 cut the 9 input bytes inside the signature and inside the header. Of the 12 header
  // bytes 5 are present, so 7 zeros are added; that no more will come is known only at finish().
  const auto found = extract(concat({kSig, {0x00, 0x00, 0x00, 0x01, 0x01}}), {3});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].header, (Bytes{0x00, 0x00, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(found[0].events.empty());
  EXPECT_TRUE(found[0].ended);
}

TEST(ExtractorTest, TheEndOfTrackEndsTheSequenceAtOnce) {
  // A stream that fails after it, before any other signature or its end,
  // keeps the sequence.
  Transcript transcript;
  Extractor extractor(transcript);
  const Bytes input = concat({kSig, kHead, {0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}, {0x20, 0x21, 0x22}});
  extractor.feed(input.data(), input.size());
  ASSERT_EQ(transcript.sequences.size(), 1u);
  EXPECT_TRUE(transcript.sequences[0].ended);
  // Must not report the end a second time, nor start a sequence from the three bytes after the end
  // of track.
  extractor.finish();
  EXPECT_EQ(transcript.sequences.size(), 1u);
}

TEST(ExtractorTest, EventsTheSinkRefusesAreDroppedUpToTheNextSignature) {
  // The sink takes 8 event bytes of a sequence and refuses the rest, as an
  // output refuses a runaway track; what follows the refusal is dropped (an
  // end of track, a tempo event in it) and later sequences are found whole.
  // Where a refused sequence stopped depends on the spans; that it was
  // refused does not.
  const Bytes small = {0x01, 0x02, 0x03, 'p', 'Q', 'E'};  // as a sequence ended by the next signature
  const Bytes refused;                                    // stands for the events of a refused sequence
  struct Case {
    const char* what;
    Bytes input;
    std::vector<Bytes> events;
  };
  // With a limit of 8, the tempo case has six bytes plus FF 51, which just fit, and the inserted
  // 03 would be the ninth. In the last case six bytes fit, but p, Q and E make nine.
  const Case cases[] = {
      {"a runaway track, then a sequence",
       concat({kSig, kHead, Bytes(50, 0x40), {0x00, 0xFF, 0x2F, 0x00, 0xFF, 0x51}, kSig, kHead, {0x01}}),
       {refused, {0x01}}},
      {"refused at a tempo event's length byte",
       concat({kSig, kHead, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0xFF, 0x51, 0x07}, kSig, kHead, {0x01}}),
       {refused, {0x01}}},
      {"refused up to the end of the input",
       concat({kSig, kHead, {0x01, 0x02, 0x03}, kSig, kHead, Bytes(9, 0x40)}),
       {small, refused}},
      {"refused by the first three bytes of the signature that ends it",
       concat({kSig, kHead, Bytes(6, 0x40), kSig, kHead, {0x01}}),
       {refused, {0x01}}},
  };
  for (const Case& c : cases) {
    for (std::size_t span : {std::size_t{1}, std::size_t{3}, c.input.size()}) {
      const auto found = extract(c.input, {span}, 8);
      ASSERT_EQ(found.size(), c.events.size()) << c.what << ", spans of " << span;
      for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_TRUE(found[i].ended) << c.what;
        EXPECT_EQ(found[i].header, kHead) << c.what;
        // An empty list of events marks a sequence expected to be refused, so these cases cannot
        // describe one that was accepted without events.
        EXPECT_EQ(found[i].refused, c.events[i].empty()) << c.what << ", sequence " << i << ", spans of " << span;
        if (!found[i].refused) {
          EXPECT_EQ(found[i].events, c.events[i]) << c.what << ", sequence " << i;
        }
      }
    }
  }
}

// An entry of a pack, with the fields of kHead; its size is its data's unless given.
Bytes entry(unsigned id, const Bytes& data, std::uint32_t size) {
  // The entry's header is 13 bytes: the id in two, seven fixed ones, and the size in four, high
  // byte first. A size of 7 is written 00 00 00 07. Giving a size other than the data's length
  // makes an entry that is cut off or that claims to be empty.
  return concat({{static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id), 0x01, 0xE0, 0x07, 0xA1, 0x20,
                  0x04, 0x02, static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                  static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)},
                 data});
}
Bytes entry(unsigned id, const Bytes& data) { return entry(id, data, static_cast<std::uint32_t>(data.size())); }

// A pack's signature and version.
const Bytes kPack = {'p', 'Q', 'E', 'S', 0x00, 0x00};

// The header the sink gets for an entry made by entry(): that of kHead, with
// the entry's first data byte last.
Bytes entryHead(unsigned char first) {
  // Four fixed bytes, the entry's seven fixed ones and one data byte make the 12 of a sequence
  // header. The entry's id and size do not appear in it, so entries with different ids give the
  // same header if their first data bytes agree.
  return {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04, 0x02, first};
}

Transcript::Sequence kept(const Bytes& header, const Bytes& events, bool refused = false) {
  Transcript::Sequence sequence;
  sequence.header = header;
  sequence.events = events;
  sequence.refused = refused;
  sequence.ended = true;
  return sequence;
}
// Starts from kept() and swaps the ending, as a sequence is never both ended and discarded.
Transcript::Sequence discarded(const Bytes& header, const Bytes& events) {
  Transcript::Sequence sequence = kept(header, events);
  sequence.ended = false;
  sequence.discarded = true;
  return sequence;
}

TEST(ExtractorTest, FollowsTheChainOfAPack) {
  // Its first byte, 0x11, goes into the header, so 7 bytes of data give the 6 events of first
  // below.
  const Bytes whole = {0x11, 0x90, 0x3C, 0x00, 0xFF, 0x2F, 0x00};  // a first entry's data
  const Transcript::Sequence first = kept(entryHead(0x11), {0x90, 0x3C, 0x00, 0xFF, 0x2F, 0x00});
  struct Case {
    const char* what;
    Bytes input;
    std::vector<Transcript::Sequence> sequences;
    std::size_t limit = SIZE_MAX;  // event bytes the sink takes of a sequence
  };
  // The first entry is kept whatever it ends with, but a later one only if its data ends in FF 2F
  // 00, which is settled at its size: 22 00 FF 2F 00 00 has an end of track inside and is still
  // discarded. The test is on the data, not the events, since an entry of just FF 2F 00 has its FF
  // in the header. In the case with size 0x00705145, the size's last three bytes are p, Q and E,
  // and the data byte S completes a signature.
  const Case cases[] = {
      {"each entry framed as its sequence file, the first data byte last in the header",
       concat({kPack, entry(0, whole), entry(1, {0x22, 0x3D, 0x00, 0xFF, 0x2F, 0x00})}),
       {first, kept(entryHead(0x22), {0x3D, 0x00, 0xFF, 0x2F, 0x00})}},
      {"the first entry ends at its size, whatever its end, and the chain goes on",
       concat({kPack, entry(0, {0x11, 0x40, 0xFF, 0x51}), entry(1, {0x22, 0xFF, 0x2F, 0x00})}),
       {kept(entryHead(0x11), {0x40, 0xFF, 0x51, 0x03}), kept(entryHead(0x22), {0xFF, 0x2F, 0x00})}},
      {"the data after an end of track is dropped up to the entry's size",
       concat({kPack, entry(0, {0x11, 0x00, 0xFF, 0x2F, 0x00, 0xAA, 'p', 'Q', 'E'}), entry(1, whole)}),
       {kept(entryHead(0x11), {0x00, 0xFF, 0x2F, 0x00}), kept(entryHead(0x11), {0x90, 0x3C, 0x00, 0xFF, 0x2F, 0x00})}},
      {"a first entry of size 0 has no events, nor a first data byte",
       concat({kPack, entry(0, {}), entry(1, {0x33, 0xFF, 0x2F, 0x00})}),
       {kept(entryHead(0x00), {}), kept(entryHead(0x33), {0xFF, 0x2F, 0x00})}},
      {"a first entry of size 1 has no events",
       concat({kPack, entry(0, {0x11}), entry(1, {0x33, 0xFF, 0x2F, 0x00})}),
       {kept(entryHead(0x11), {}), kept(entryHead(0x33), {0xFF, 0x2F, 0x00})}},
      {"a later entry shorter than FF 2F 00 is discarded",
       concat({kPack, entry(0, whole), entry(1, {0x2F, 0x00})}),
       {first, discarded(entryHead(0x2F), {0x00})}},
      {"a later entry of size 3, FF 2F 00, has its FF in the header",
       concat({kPack, entry(0, whole), entry(1, {0xFF, 0x2F, 0x00})}),
       {first, kept(entryHead(0xFF), {0x2F, 0x00})}},
      {"a later entry not ending in FF 2F 00 is discarded, and what follows is scanned",
       concat({kPack, entry(0, whole), entry(1, {0x22, 0x00, 0xFF, 0x2F, 0x00, 0x00}), kSig, kHead, {0x01}}),
       {first, discarded(entryHead(0x22), {0x00, 0xFF, 0x2F, 0x00}), kept(kHead, {0x01})}},
      {"a later entry the input cuts off is discarded",
       concat({kPack, entry(0, whole), entry(1, {0x22, 0x40, 0xFF, 0x2F, 0x00}, 6)}),
       {first, discarded(entryHead(0x22), {0x40, 0xFF, 0x2F, 0x00})}},
      {"a next header the input cuts off is none", concat({kPack, entry(0, whole), {0x00, 0x01, 0x01}}), {first}},
      {"a next header whose id does not follow is none, nor one whose size or resolution is 0",
       concat({kPack,
               entry(0, whole),
               entry(2, whole),
               entry(1, whole, 0),
               kPack,
               entry(0, whole),
               {0x00, 0x01, 0x00, 0x00, 0x07, 0xA1, 0x20, 0x04, 0x02, 0x00, 0x00, 0x00, 0x01, 0x11}}),
       {first, first}},
      {"a signature inside a later entry discards it and starts a sequence",
       concat({kPack, entry(0, whole), entry(1, concat({{0x22, 0x40}, kSig, kHead, {0x05, 0x00, 0xFF, 0x2F, 0x00}}))}),
       {first, discarded(entryHead(0x22), {0x40, 'p', 'Q', 'E'}), kept(kHead, {0x05, 0x00, 0xFF, 0x2F, 0x00})}},
      {"a signature where a next header would be starts a sequence",
       concat({kPack, entry(0, whole), {0x00}, kSig, kHead, {0x01}}),
       {first, kept(kHead, {0x01})}},
      {"a signature at the first entry's first data byte cuts it short",
       concat({kPack, entry(0, {'S'}, 0x00705145), kHead, {0x01}}),
       {kept(entryHead(0x00), {}), kept(kHead, {0x01})}},
      {"a first entry's header cut short by the end of the input is padded with zeros",
       concat({kPack, {0x00, 0x00, 0x01, 0xE0, 0x07}}),
       {kept({0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x07, 0, 0, 0, 0, 0}, {})}},
      {"a refused entry still ends at its size, and the chain goes on",
       concat({kPack, entry(0, {0x11, 0x01, 0x02}), entry(1, {0x22, 0x01, 0x02, 0x03, 0xFF, 0x2F, 0x00}),
               entry(2, {0x33, 0xFF, 0x2F, 0x00})}),
       {kept(entryHead(0x11), {0x01, 0x02}), kept(entryHead(0x22), {}, true),
        kept(entryHead(0x33), {0xFF, 0x2F, 0x00})},
       3},
  };
  for (const Case& c : cases) {
    // Each of the small spans is shorter than an entry's 13-byte header, which therefore never
    // arrives in one piece; the last span gives the whole input at once.
    for (std::size_t span : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, c.input.size()}) {
      auto found = extract(c.input, {span}, c.limit);
      for (auto& sequence : found) {
        // The expected refused entry has no events either, so after this the comparison covers its
        // header and flags.
        if (sequence.refused) sequence.events.clear();  // where a refusal came depends on the spans
      }
      EXPECT_EQ(found, c.sequences) << c.what << ", spans of " << span;
    }
  }
}

TEST(ExtractorTest, WhereTheSpansBreakChangesNothing) {
  // Dense with the patterns and their fragments, so that spans cut them everywhere.
  const Bytes pieces[] = {kSig,
                          {'p'},
                          {'p', 'Q'},
                          {'p', 'Q', 'E'},
                          {0x00, 0xFF, 0x2F, 0x00},
                          {0x00},
                          {0x00, 0xFF},
                          {0x00, 0xFF, 0x2F},
                          {0xFF, 0x51},
                          {0xFF},
                          {0x51},
                          {0x20, 0x21, 0x22}};
  // The fixed seed gives the same inputs on every run with a given standard library; how the
  // distribution maps the numbers may differ between libraries.
  std::mt19937 random(9);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 20; ++round) {
    // Starting with a signature puts the pieces that follow inside a sequence from the beginning.
    Bytes input = kSig;
    for (int i = 0; i < 300; ++i) input = concat({input, pieces[pick(random)]});
    // The result of a single feed is the reference for the others. The sink refuses nothing here,
    // so events must agree byte for byte, with no allowance for where a refusal came.
    const auto whole = extract(input, {input.size()});
    for (std::size_t span = 1; span <= 40; ++span) {
      ASSERT_EQ(extract(input, {span}), whole) << "round " << round << ", spans of " << span;
    }
    std::uniform_int_distribution<std::size_t> length(1, 70);
    std::vector<std::size_t> spans;
    // The pieces have at most 4 bytes, so the input has at most 4 + 300 * 4 = 1204. Should 200
    // lengths add up to less than the input, extract() repeats the last one.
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
  // The input stops at the last 00 of the end of track and finish() is not called, so the end has
  // to be reported on that byte, without waiting for another.
  extractor.feed(input.data(), input.size());
  ASSERT_EQ(transcript.sequences.size(), 1u);
  EXPECT_TRUE(transcript.sequences[0].ended);
  // A track the sink refuses only at its end of track still ends once, at the next signature.
  Transcript refusing;
  // The track has 5 event bytes, so both copies in the doubled input below go over this limit.
  refusing.limit = 2;
  Extractor refused(refusing);
  const Bytes twice = concat({input, input});
  refused.feed(twice.data(), twice.size());
  ASSERT_EQ(refusing.sequences.size(), 2u);
  EXPECT_TRUE(refusing.sequences[0].refused && refusing.sequences[0].ended);
  // The second copy is refused as well, so its end of track is dropped unseen. With no signature
  // after it and no finish(), it stays open.
  EXPECT_FALSE(refusing.sequences[1].ended);
}
