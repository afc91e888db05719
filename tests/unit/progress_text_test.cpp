/*
 * Checks the wording of the status line and of the closing summary, from plain numbers, with no
 * clock or terminal involved. Byte counts are tested first because the status line is built from
 * them. The tables then follow that line from full width down to nothing, including where a long
 * name may be cut. Expected texts are written out whole, so a change of a single space shows up.
 */
#include "text/progress_text.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

TEST(ProgressTextTest, ByteCountsTakeTheLargestUnitThatKeepsOneOrMore) {
  const struct {
    std::int64_t bytes;
    const char* shown;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1024 * 1024 - 52, "1023.9 KiB"},
      {1024 * 1024 - 51, "1.0 MiB"},  // would round to 1024.0 KiB
      {3LL << 30, "3.0 GiB"},
      {(5LL << 40) + (1LL << 39), "5.5 TiB"},
      {INT64_MAX, "8.0 EiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(byteCount(c.bytes), c.shown) << c.bytes;
}

TEST(ProgressTextTest, StatusLineShowsThePercentOnlyWhenTheSizeIsKnown) {
  const struct {
    const char* what;
    // In order: bytes done, size of the input or -1 if unknown, bytes per second, sequences
    // written.
    InputProgress progress;
    const char* shown;
  } cases[] = {
      {"regular file",
       {3LL << 29, 4LL << 30, 850LL << 20, 12},
       "big.iso: 1.5 GiB of 4.0 GiB (37%), 850.0 MiB/s, 12 sequences written"},
      {"pipe", {5000, -1, 2500, 1}, "big.iso: 4.9 KiB, 2.4 KiB/s, 1 sequence written"},
      {"file grown since opened", {300, 200, 300, 0}, "big.iso: 300 B of 200 B (100%), 300 B/s, 0 sequences written"},
      {"empty file", {0, 0, 0, 0}, "big.iso: 0 B of 0 B (100%), 0 B/s, 0 sequences written"},
      // 245.75 MiB: the percent is rounded down, the bytes to a tenth of their unit.
      {"just under 96%",
       {983LL << 18, 256LL << 20, 1LL << 20, 3},
       "big.iso: 245.8 MiB of 256.0 MiB (95%), 1.0 MiB/s, 3 sequences written"},
  };
  // A width of 200 has room for each of these lines in full, so nothing is dropped. The percent
  // stops at 100 when more was read than the size says (300 of 200), and a size of 0 counts as
  // 100% too.
  for (const auto& c : cases) EXPECT_EQ(statusLine("big.iso", c.progress, 200), c.shown) << c.what;
}

// Parts go in a fixed order: the rate, the total, the name down to "...", the word "sequences",
// the byte count if there is a percent to stand for it, then the name altogether. If even the
// figures don't fit, the line is empty.
TEST(ProgressTextTest, NarrowTerminalsGiveUpTheRateTheTotalTheNameAndTheWordsInTurn) {
  // Widths are one less than the terminal's columns.
  const InputProgress disc{3LL << 29, 3LL << 30, 3LL << 29, 17};
  // With no size there is no percent, so the byte count is the only sign of progress.
  const InputProgress pipe{3LL << 29, -1, 3LL << 29, 17};
  // About 0.052 MiB short of 1 GiB, which shows as 1023.9 MiB, as wide as a byte count gets, and
  // as 99% because the percent is rounded down.
  const InputProgress many{(1LL << 30) - 52 * 1024 * 1024 / 1000, 1LL << 30, 1, 1234567};
  // 30 bytes. At width 39, dropping "sequences " leaves 27 bytes of figures and so 12 for the
  // name: "..." and its last 9 bytes.
  const std::string longName = "game-disc-image-number-two.iso";
  const struct {
    const char* what;
    std::string name;
    InputProgress progress;
    std::size_t width;
    std::string shown;
  } cases[] = {
      {"80: all of it", "disc.iso", disc, 79, "disc.iso: 1.5 GiB of 3.0 GiB (50%), 1.5 GiB/s, 17 sequences written"},
      {"68: all of it, to the last column", "disc.iso", disc, 67,
       "disc.iso: 1.5 GiB of 3.0 GiB (50%), 1.5 GiB/s, 17 sequences written"},
      {"67: one column less, and the rate goes", "disc.iso", disc, 66,
       "disc.iso: 1.5 GiB of 3.0 GiB (50%), 17 sequences written"},
      {"57: without the rate, to the last column", "disc.iso", disc, 56,
       "disc.iso: 1.5 GiB of 3.0 GiB (50%), 17 sequences written"},
      {"46: without the total, the name whole to the last column", "disc.iso", disc, 45,
       "disc.iso: 1.5 GiB (50%), 17 sequences written"},
      {"80: the rate goes before the name is cut", longName, disc, 79,
       "game-disc-image-number-two.iso: 1.5 GiB of 3.0 GiB (50%), 17 sequences written"},
      {"50: then the total, the percent kept", "disc.iso", disc, 49, "disc.iso: 1.5 GiB (50%), 17 sequences written"},
      {"50: then the name is cut", longName, disc, 49, "...r-two.iso: 1.5 GiB (50%), 17 sequences written"},
      {"41: the name down to ...", longName, disc, 40, "...: 1.5 GiB (50%), 17 sequences written"},
      {"40: then the words, which gives the name room again", longName, disc, 39,
       "...r-two.iso: 1.5 GiB (50%), 17 written"},
      {"40: seven digits of count beside the most bytes", longName, many, 39,
       "...o: 1023.9 MiB (99%), 1234567 written"},
      {"40: a pipe keeps its bytes", longName, pipe, 39, "...o.iso: 1.5 GiB, 17 sequences written"},
      {"30: the percent alone beside the count", longName, many, 29, "....iso: 99%, 1234567 written"},
      {"18: no room for the name", "disc.iso", disc, 18, "50%, 17 written"},
      {"16: the figures alone, to the last column", "disc.iso", disc, 15, "50%, 17 written"},
      {"15: not even those", "disc.iso", disc, 14, ""},
      {"10: nothing fits", "disc.iso", disc, 10, ""},
  };
  for (const auto& c : cases) {
    const std::string shown = statusLine(c.name, c.progress, c.width, noLeadBytes);
    EXPECT_EQ(shown, c.shown) << c.what;
    // Checked apart from the text, so a row whose expected line is itself too long fails as well.
    EXPECT_LE(shown.size(), c.width) << c.what;
  }
}

// The name gets what the 30 bytes of figures leave. At width 37 that is 7: "..." and 4 more, but
// the last 4 bytes start with A9, the middle of a character, so the cut moves on and the line ends
// up one byte short of the width.
TEST(ProgressTextTest, ACutNameKeepsWholeCharacters) {
  const InputProgress progress{1024, -1, 1024, 2};
  const std::string figures = ": 1.0 KiB, 2 sequences written";  // 30 bytes, the rate gone
  const struct {
    const char* what;
    std::string name;
    std::size_t width;
    // The rule matters for bytes 80-BF: in UTF-8 they continue a character, but in Shift-JIS 95
    // can start one and must not be skipped.
    platform::LeadByteTest isLead;
    std::string shown;
  } cases[] = {
      {"fits exactly", "0123456789", 40, noLeadBytes, "0123456789" + figures},
      {"one byte over", "0123456789", 39, noLeadBytes, "...456789" + figures},
      {"cut in a UTF-8 character moves past it", "abc\xC3\xA9\xC3\xA9x", 37, noLeadBytes, "...\xC3\xA9x" + figures},
      {"cut in a double-byte character moves past it", "\x95\x5C\x95\x5C\x95\x5Cx", 35, isShiftJisLead,
       "...x" + figures},
      {"cut before a lead byte in 80-BF keeps its character", "\x95\x5C\x95\x5C\x95\x5Cx", 36, isShiftJisLead,
       "...\x95\x5Cx" + figures},
  };
  for (const auto& c : cases) {
    const std::string shown = statusLine(c.name, progress, c.width, c.isLead);
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_LE(shown.size(), c.width) << c.what;
  }
}

// The arguments are inputs converted, sequences written, sequences replaced and inputs failed.
// Only a count of exactly 1 takes the singular, and the part about replaced files is left out when
// there are none.
TEST(ProgressTextTest, SummaryCountsInWords) {
  EXPECT_EQ(summaryLine(3, 12, 0, 1), "vantor: 3 inputs converted, 12 sequences written, 1 failed");
  EXPECT_EQ(summaryLine(1, 1, 0, 0), "vantor: 1 input converted, 1 sequence written, 0 failed");
  EXPECT_EQ(summaryLine(0, 0, 0, 2), "vantor: 0 inputs converted, 0 sequences written, 2 failed");
  // The 820 are part of the 840, not added to them.
  EXPECT_EQ(summaryLine(20, 840, 820, 0),
            "vantor: 20 inputs converted, 840 sequences written (820 replaced a file of the same name from "
            "this run), 0 failed");
}

}  // namespace
