// The hints spell commands that work as typed, in a POSIX shell and at the
// Windows prompt, whatever the names hold.
#include "text/hints.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::CommandStyle;
constexpr CommandStyle kPosix = CommandStyle::posix;
constexpr CommandStyle kWindows = CommandStyle::windows;

TEST(Hints, WordsAreQuotedOnlyWhereTheShellWouldSplitOrReadThem) {
  const struct {
    std::string text;
    CommandStyle style;
    std::string word;
  } cases[] = {
      {"out/", kPosix, "out/"},
      {"my out/", kPosix, "'my out/'"},
      {"it's/", kPosix, "'it'\\''s/'"},
      {"a$b", kPosix, "'a$b'"},
      {"a*b", kPosix, "'a*b'"},  // else the shell would expand them
      {"a?b", kPosix, "'a?b'"},
      {"[ab]", kPosix, "'[ab]'"},
      {"~x", kPosix, "'~x'"},
      {"out\\", kWindows, "out\\"},
      {"my out\\", kWindows, "\"my out\"\\"},  // "my out\" would make the quote a literal one
      {"a&b", kWindows, "\"a&b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(commandWord(c.text, c.style), c.word) << c.text;
}

TEST(Hints, AFolderGivenAsTheOnlyArgumentIsNamedAsTheOutputFolder) {
  EXPECT_EQ(outputFolderOnlyHint("songs/", kPosix),
            "vantor: no input given: songs/ ends in /, so it names the output folder; "
            "for the files in it: vantor 'songs/*'");
  EXPECT_EQ(outputFolderOnlyHint("my songs\\", kWindows),
            "vantor: no input given: my songs\\ ends in \\, so it names the output folder; "
            "for the files in it: vantor \"my songs\"\\*");
}

TEST(Hints, AFolderInputGetsTheCommandsForItsFilesAndItsTree) {
  EXPECT_EQ(folderInputHint("songs", "out/", kPosix),
            "vantor: songs is a folder; for the files in it: vantor 'songs/*' out/, "
            "for all below it: find songs -type f -exec vantor out/ {} +");
  EXPECT_EQ(folderInputHint("a*b", "", kPosix),
            "vantor: a*b is a folder; for the files in it: vantor 'a*b/*', "
            "for all below it: find 'a*b' -type f -exec vantor {} +");
  EXPECT_EQ(folderInputHint("my songs", "", kPosix),
            "vantor: my songs is a folder; for the files in it: vantor 'my songs/*', "
            "for all below it: find 'my songs' -type f -exec vantor {} +");
  EXPECT_EQ(folderInputHint("my songs", "out\\", kWindows),
            "vantor: my songs is a folder; for the files in it: vantor \"my songs\"\\* out\\, "
            "for all below it: for /r \"my songs\" %f in (*) do @vantor out\\ \"%f\"");
}

TEST(Hints, APatternThatMatchedNoFileSaysWhatItFound) {
  const struct {
    std::string pattern, folder;
    PatternFound found;
    CommandStyle style;
    std::string hint;
  } cases[] = {
      {"songs/*", "songs/", PatternFound::folders, kPosix,
       "vantor: songs/* matched only folders in songs/; for the files below it: "
       "find songs/ -type f -exec vantor out/ {} +"},
      {"*", "", PatternFound::folders, kWindows,
       "vantor: * matched only folders in the current folder; for the files below it: "
       "for /r . %f in (*) do @vantor out/ \"%f\""},
      {".*.seq", "", PatternFound::hiddenFiles, kPosix,
       "vantor: .*.seq matched only hidden files in the current folder, which a pattern leaves out; "
       "name them to convert them"},
      {"songs/*.none", "songs/", PatternFound::nothing, kPosix, "vantor: songs/*.none matched nothing in songs/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unmatchedPatternHint(c.pattern, c.folder, c.found, "out/", c.style), c.hint) << c.pattern;
  }
}

}  // namespace
