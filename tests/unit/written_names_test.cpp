#include "text/written_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system.h"

namespace {

using Indexes = std::vector<long long>;

// The indexes of an input's outputs, 0 to count - 1 in order as a conversion
// writes them, that replaced an earlier output of the run.
Indexes replacedOf(WrittenNames& names, const std::string& stem, long long count) {
  Indexes replaced;
  for (long long i = 0; i < count; ++i) {
    if (names.written(stem, i)) replaced.push_back(i);
  }
  return replaced;
}

TEST(WrittenNames, TellsAnOutputThatTakesTheNameOfAnEarlierOne) {
  const struct {
    const char* stem;
    long long count;
    Indexes replaced;
  } inputs[] = {
      {"out/a", 2, {}},
      {"out/b", 1, {}},
      {"out/a", 3, {0, 1}},  // a second input of the same base name
      {"out/songs1", 1, {}},
      {"out/songs", 101, {100}},  // songs100.mid was songs1's first
      {"out/x", 6, {}},
      {"out/x0", 6, {}},  // x000.mid to x005.mid: no index of x is written 000
      {"other/a", 1, {}},
  };
  WrittenNames names;
  for (const auto& input : inputs) EXPECT_EQ(replacedOf(names, input.stem, input.count), input.replaced) << input.stem;
}

TEST(WrittenNames, NamesMeetAsTheFileSystemComparesThem) {
  WrittenNames names;
  EXPECT_FALSE(names.written("o/BGM", 0));
  EXPECT_EQ(names.written("o/bgm", 0), platform::nameKey("o/BGM") == platform::nameKey("o/bgm"));
}

}  // namespace
