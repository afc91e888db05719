#include "text/written_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"out/a", 2, {}},      {"out/b", 1, {}},          {"out/a", 3, {0, 1}},  // a second input of the same base name
      {"out/songs1", 1, {}}, {"out/songs", 101, {100}},                        // songs100.mid was songs1's first
      {"out/x", 6, {}},      {"out/x0", 6, {}},  // x000.mid to x005.mid: no index of x is written 000
      {"other/a", 1, {}},    {"out/t", 120, {}},        {"out/t1", 2, {0, 1}},  // t100.mid and t101.mid were t's
      {"out/t1", 1, {0}},
  };
  WrittenNames names;
  for (const auto& input : inputs) EXPECT_EQ(replacedOf(names, input.stem, input.count), input.replaced) << input.stem;
}

// Windows' file systems ignore case, so names that differ only in case are
// one file there; Linux's keep them apart.
TEST(WrittenNames, NamesThatDifferOnlyInCaseMeetOnWindowsAlone) {
  const struct {
    const char* earlier;
    const char* later;
    long long index;
    bool meetOnWindows, meetOnLinux;
  } cases[] = {
      {"o/BGM", "o/bgm", 0, true, false},        {"o/Bgm", "o/bGM", 0, true, false},
      {"O/bgm", "o/bgm", 0, true, false},         // the folder's case too
      {"o/SONGS1", "o/songs", 100, true, false},  // songs100.mid was SONGS1's first
      {"o/bgm", "o/bgm", 0, true, true},         {"o/bgm", "o/bgn", 0, false, false},
  };
#ifdef _WIN32
  const bool onWindows = true;
#else
  const bool onWindows = false;
#endif
  for (const auto& c : cases) {
    WrittenNames names;
    EXPECT_FALSE(names.written(c.earlier, 0));
    const bool meet = onWindows ? c.meetOnWindows : c.meetOnLinux;
    EXPECT_EQ(names.written(c.later, c.index), meet) << c.earlier << " then " << c.later << " #" << c.index;
  }
}

}  // namespace
