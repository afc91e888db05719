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
    InputProgress progress;
    const char* shown;
  } cases[] = {
      {"regular file", {3LL << 29, 4LL << 30, 850LL << 20, 12}, "big.iso: 1.5 GiB of 4.0 GiB (37%), 850.0 MiB/s, 12 sequences written"},
      {"pipe", {5000, -1, 2500, 1}, "big.iso: 4.9 KiB, 2.4 KiB/s, 1 sequence written"},
      {"file grown since opened", {300, 200, 300, 0}, "big.iso: 300 B of 200 B (100%), 300 B/s, 0 sequences written"},
      {"empty file", {0, 0, 0, 0}, "big.iso: 0 B of 0 B (100%), 0 B/s, 0 sequences written"},
  };
  for (const auto& c : cases) EXPECT_EQ(statusLine("big.iso", c.progress, 200), c.shown) << c.what;
}

TEST(ProgressTextTest, LongNameKeepsItsEndWithinTheWidth) {
  const InputProgress progress{1024, -1, 1024, 2};
  const std::string figures = ": 1.0 KiB, 1.0 KiB/s, 2 sequences written";  // 41 bytes
  const struct {
    const char* what;
    std::string name;
    std::size_t width;
    LeadByteTest isLead;
    std::string shown;
  } cases[] = {
      {"fits exactly", "0123456789", 51, noLeadBytes, "0123456789" + figures},
      {"one byte over", "0123456789", 50, noLeadBytes, "...456789" + figures},
      {"cut in a UTF-8 character moves past it", "abc\xC3\xA9\xC3\xA9x", 48, noLeadBytes,
       "...\xC3\xA9x" + figures},
      {"cut in a double-byte character moves past it", "\x95\x5C\x95\x5C\x95\x5Cx", 46, isShiftJisLead,
       "...x" + figures},
      {"cut before a lead byte in 80-BF keeps its character", "\x95\x5C\x95\x5C\x95\x5Cx", 47,
       isShiftJisLead, "...\x95\x5Cx" + figures},
      {"no room for any of the name", "0123456789", 44, noLeadBytes, "..." + figures},
      {"no room for the figures either", "0123456789", 10, noLeadBytes, ("..." + figures).substr(0, 10)},
  };
  for (const auto& c : cases) {
    const std::string shown = statusLine(c.name, progress, c.width, c.isLead);
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_LE(shown.size(), c.width) << c.what;
  }
}

TEST(ProgressTextTest, SummaryCountsInWords) {
  EXPECT_EQ(summaryLine(3, 12, 1), "vantor: 3 inputs converted, 12 sequences written, 1 failed");
  EXPECT_EQ(summaryLine(1, 1, 0), "vantor: 1 input converted, 1 sequence written, 0 failed");
  EXPECT_EQ(summaryLine(0, 0, 2), "vantor: 0 inputs converted, 0 sequences written, 2 failed");
}

}  // namespace
