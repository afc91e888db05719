#include "convert/matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kSignature = {'p', 'Q', 'E', 'S'};
const Bytes kTempo = {0xFF, 0x51};
const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Indexes of the bytes at which the matcher reports a completed pattern;
// forgetting, it is asked before each byte to forget what that byte allows.
std::vector<size_t> matchEnds(const Bytes& pattern, const Bytes& input, bool forgetting = false) {
  Matcher matcher(pattern.data(), static_cast<std::int32_t>(pattern.size()));
  std::vector<size_t> ends;
  for (size_t i = 0; i < input.size(); ++i) {
    if (forgetting) matcher.forgetMatchErasedBy(input[i]);
    if (matcher.match(input[i])) ends.push_back(i);
  }
  return ends;
}

// Leftmost, non-overlapping occurrences: after a match the search goes on
// behind it. Returns the index of each occurrence's last byte.
std::vector<size_t> naiveEnds(const Bytes& pattern, const Bytes& input) {
  std::vector<size_t> ends;
  size_t i = 0;
  while (i + pattern.size() <= input.size()) {
    if (std::equal(pattern.begin(), pattern.end(), input.begin() + i)) {
      ends.push_back(i + pattern.size() - 1);
      i += pattern.size();
    } else {
      ++i;
    }
  }
  return ends;
}

struct MatchCase {
  const char* what;
  Bytes pattern;
  Bytes input;
  std::vector<size_t> ends;
};

TEST(Matcher, ReportsEachCompletedPattern) {
  const MatchCase cases[] = {
      {"signature alone", kSignature, text("pQES"), {3}},
      {"byte that broke a partial match starts the next", kSignature, text("ppQES"), {4}},
      {"partial match broken twice", kSignature, text("pQpQES"), {5}},
      {"signature inside filler", kSignature, text("xxpQESyypQES"), {5, 11}},
      {"signature cut short", kSignature, text("pQE"), {}},
      {"end of track after a delta time", kEndOfTrack, {0x3C, 0x00, 0xFF, 0x2F, 0x00}, {4}},
      {"end of track after an even run of zeros", kEndOfTrack, {0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}, {5}},
      {"end of track after an odd run of zeros", kEndOfTrack, {0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00}, {5}},
      {"end of track needs the zero delta byte", kEndOfTrack, {0x60, 0xFF, 0x2F, 0x00}, {}},
      {"two-byte delta time ending in zero", kEndOfTrack, {0x81, 0x00, 0xFF, 0x2F, 0x00}, {4}},
      {"tempo after a stray FF", kTempo, {0xFF, 0xFF, 0x51}, {2}},
      {"tempo twice in a row", kTempo, {0xFF, 0x51, 0xFF, 0x51}, {1, 3}},
      // A completed match starts over: the last 00 of one end of track is
      // not the first 00 of the next.
      {"completed match is not reused", kEndOfTrack, {0x00, 0xFF, 0x2F, 0x00, 0xFF, 0x2F, 0x00}, {3}},
      {"self-overlapping pattern, non-overlapping reports", text("aaa"), text("aaaaaaa"), {2, 5}},
      {"falls back to the longest border", text("aabaa"), text("aaabaa"), {5}},
      {"self-overlapping match starts over", text("aabaa"), text("aabaabaa"), {4}},
      {"border after a mismatch", text("abab"), text("abaabab"), {6}},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(matchEnds(c.pattern, c.input), c.ends) << c.what;
  }
}

TEST(Matcher, AgreesWithNaiveSearchOnRandomBytes) {
  const Bytes patterns[] = {kSignature, kTempo, kEndOfTrack, text("aaa"), text("abab"), text("aabaa"), text("abcabd")};
  std::mt19937 random(20240607);
  for (const Bytes& pattern : patterns) {
    // Draw from the pattern's own bytes and one other, so that partial
    // matches are broken in every possible place.
    Bytes alphabet = pattern;
    alphabet.push_back(0x7E);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 300);
    for (int round = 0; round < 300; ++round) {
      Bytes input(length(random));
      for (unsigned char& b : input) b = alphabet[pick(random)];
      ASSERT_EQ(matchEnds(pattern, input), naiveEnds(pattern, input))
          << "pattern size " << pattern.size() << ", round " << round;
      ASSERT_EQ(matchEnds(pattern, input, true), naiveEnds(pattern, input))
          << "forgetting, pattern size " << pattern.size() << ", round " << round;
    }
  }
}

bool idleAfterForgetting(Matcher& matcher, unsigned char next) {
  matcher.forgetMatchErasedBy(next);
  return matcher.idle();
}

// A run of the byte that opens a pattern holds nothing more than its last
// byte does, so a scan can pass over it in bulk; what continues the match is
// kept.
TEST(Matcher, ForgetsWhatTheNextByteLeavesNoTraceOf) {
  Matcher endOfTrack(kEndOfTrack.data(), static_cast<std::int32_t>(kEndOfTrack.size()));
  endOfTrack.match(0x00);
  EXPECT_FALSE(idleAfterForgetting(endOfTrack, 0xFF));
  EXPECT_TRUE(idleAfterForgetting(endOfTrack, 0x00));

  Matcher tempo(kTempo.data(), static_cast<std::int32_t>(kTempo.size()));
  tempo.match(0xFF);
  EXPECT_FALSE(idleAfterForgetting(tempo, 0x51));
  EXPECT_TRUE(idleAfterForgetting(tempo, 0xFF));

  Matcher signature(kSignature.data(), static_cast<std::int32_t>(kSignature.size()));
  signature.match('p');
  signature.match('Q');
  EXPECT_FALSE(idleAfterForgetting(signature, 'E'));
  EXPECT_TRUE(idleAfterForgetting(signature, 'p'));  // "pQp" holds no more of it than "p" alone
}

}  // namespace
