#include "text/output_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OutputName, NumbersAStemWithAtLeastTwoDigits) {
  const struct {
    const char* stem;
    long long index;
    const char* name;
  } cases[] = {
      {"bgm", 0, "bgm00"},
      {"bgm", 7, "bgm07"},
      {"bgm", 99, "bgm99"},
      {"bgm", 100, "bgm100"},
      {"", 5, "05"},
      {"x1", 12345, "x112345"},
      {"a", 9223372036854775807LL, "a9223372036854775807"},
      {"a", -3, "a-03"},
      {"a", -10, "a-10"},
      {"a", -9223372036854775807LL - 1, "a-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberedName(c.stem, c.index), c.name) << c.stem << " " << c.index;
}

TEST(OutputName, ReadsBackOnlyAnIndexAsItIsWritten) {
  const struct {
    const char* name;
    std::size_t stemLength;
    long long index;
  } cases[] = {
      {"bgm07", 3, 7},
      {"bgm100", 3, 100},
      {"bgm100", 4, 0},  // "bgm1" and 00
      {"bgm00", 3, 0},
      {"bgm7", 3, -1},                                 // one digit: no output is named so
      {"bgm007", 3, -1},                               // a leading zero past two digits
      {"bgm0a", 3, -1},                                // not digits
      {"bgm", 3, -1},                                  // nothing after the stem
      {"bgm07", 6, -1},                                // a stem longer than the name
      {"s999999999999999999", 1, 999999999999999999},  // 18 digits
      {"s1000000000000000000", 1, -1},                 // 19: past what every long long of as many digits holds
  };
  for (const auto& c : cases) EXPECT_EQ(indexAfter(c.name, c.stemLength), c.index) << c.name << " " << c.stemLength;
}

}  // namespace
