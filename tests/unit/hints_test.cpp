// The hints spell commands that work as typed, in a POSIX shell and at the
// Windows prompt, whatever the names hold.
#include "text/hints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::CommandStyle;
// The style is passed as an argument, so the expectations for both shells run on whatever system
// builds the tests. Only backslashFolderHint and quotedFolderStop take none, as each deals with
// one shell's habit.
constexpr CommandStyle kPosix = CommandStyle::posix;
constexpr CommandStyle kWindows = CommandStyle::windows;

// Inside POSIX single quotes nothing can be escaped, so a quote in the name closes the word, adds
// an escaped quote and opens it again: it's/ becomes 'it' then \' then 's/'.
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
  // All rows fail at this same line, so the text is printed to tell which one it was.
  for (const auto& c : cases) EXPECT_EQ(commandWord(c.text, c.style), c.word) << c.text;
}

// On POSIX the whole pattern is quoted, so the star reaches vantor unexpanded. On Windows only the
// folder is quoted, and the separator and star follow the closing quote.
TEST(Hints, AFolderGivenAsTheOnlyArgumentIsNamedAsTheOutputFolder) {
  EXPECT_EQ(outputFolderOnlyHint("songs/", kPosix),
            "vantor: no input given: songs/ ends in /, so it names the output folder; "
            "for the files in it: vantor 'songs/*'");
  EXPECT_EQ(outputFolderOnlyHint("my songs\\", kWindows),
            "vantor: no input given: my songs\\ ends in \\, so it names the output folder; "
            "for the files in it: vantor \"my songs\"\\*");
}

// The output folder stands before the files because find accepts {} + only with the braces
// directly before the plus.
TEST(Hints, AFolderInputGetsTheCommandsForItsFilesAndItsTree) {
  EXPECT_EQ(folderInputHint("songs", "out/", kPosix),
            "vantor: songs is a folder; for the files in it: vantor 'songs/*' out/, "
            "for all below it: find songs -type f -exec vantor out/ {} +");
  // An empty output folder drops out along with its blank. The folder is quoted for find too, or
  // the shell would expand a*b first.
  EXPECT_EQ(folderInputHint("a*b", "", kPosix),
            "vantor: a*b is a folder; for the files in it: vantor 'a*b/*', "
            "for all below it: find 'a*b' -type f -exec vantor {} +");
  EXPECT_EQ(folderInputHint("my songs", "", kPosix),
            "vantor: my songs is a folder; for the files in it: vantor 'my songs/*', "
            "for all below it: find 'my songs' -type f -exec vantor {} +");
  // The single % is the form for the prompt; a batch file would need %%f. The loop variable is
  // quoted because the paths it takes may hold blanks, and @ keeps each command from being echoed.
  EXPECT_EQ(folderInputHint("my songs", "out\\", kWindows),
            "vantor: my songs is a folder; for the files in it: vantor \"my songs\"\\* out\\, "
            "for all below it: for /r \"my songs\" %f in (*) do @vantor out\\ \"%f\"");
}

// An empty folder reads as "the current folder" in the sentence but as . in the command. The
// output folder is passed for each row, yet shows only where folders matched, since the other two
// outcomes offer no command.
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

// The whole command is rebuilt from the separate words, each quoted anew and in its order. The
// added separator falls inside the quotes on POSIX ('my out/') and after them on Windows ("my
// out"\).
TEST(Hints, ALastFolderWithoutItsSeparatorGetsTheCommandThatWritesIntoIt) {
  const struct {
    // The last word is the folder and must exist, since the failure message calls back() on this
    // list.
    std::vector<std::string> typed;
    CommandStyle style;
    std::string stop;
  } cases[] = {
      {{"seqs/TITLE.SEQ", "out1"},
       kPosix,
       "vantor: out1 is a folder; to write into it, end it with a /: vantor seqs/TITLE.SEQ out1/"},
      {{"*.seq", "it's a.seq", "my out"},
       kPosix,
       "vantor: my out is a folder; to write into it, end it with a /: vantor '*.seq' 'it'\\''s a.seq' 'my out/'"},
      {{"game.bin", "out"},
       kWindows,
       "vantor: out is a folder; to write into it, end it with a \\: vantor game.bin out\\"},
      {{"*.seq", "a&b.seq", "my out"},
       kWindows,
       "vantor: my out is a folder; to write into it, end it with a \\: vantor *.seq \"a&b.seq\" \"my out\"\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(lastFolderStop(c.typed, c.style), c.stop) << c.typed.back();
}

TEST(Hints, AWindowsFolderTypedWithAQuoteAfterItsBackslashGetsTheFolderAsTyped) {
  EXPECT_EQ(quotedFolderStop("my out"),
            "vantor: \"my out\\\" ends in a quote here, since \\\" is a quote; "
            "for a folder with blanks write \"my out\"\\");
  EXPECT_EQ(quotedFolderStop("out"),
            "vantor: \"out\\\" ends in a quote here, since \\\" is a quote; for a folder with blanks write out\\");
}

// The message keeps the folder as typed, while mkdir gets it without its trailing separators: my
// out// gives 'my out'. A separator left inside the path adds -p on POSIX; the Windows mkdir makes
// parents unasked.
TEST(Hints, AMissingOutputFolderGetsTheCommandThatMakesIt) {
  const struct {
    std::string folder;
    CommandStyle style;
    std::string hint;
  } cases[] = {
      {"nodir/", kPosix, "vantor: nodir/ does not exist; make it first (mkdir nodir) or name another folder"},
      {"my out//", kPosix, "vantor: my out// does not exist; make it first (mkdir 'my out') or name another folder"},
      {"songs/midi/", kPosix,
       "vantor: songs/midi/ does not exist; make it first (mkdir -p songs/midi) or name another folder"},
      {"my out\\", kWindows,
       "vantor: my out\\ does not exist; make it first (mkdir \"my out\") or name another folder"},
      {"songs\\midi\\", kWindows,
       "vantor: songs\\midi\\ does not exist; make it first (mkdir songs\\midi) or name another folder"},
  };
  for (const auto& c : cases) EXPECT_EQ(missingOutputFolderHint(c.folder, c.style), c.hint) << c.folder;
}

// A backslash is an ordinary character in a POSIX name. It is replaced by the slash before
// quoting, so the slash ends up inside: 'my out/'.
TEST(Hints, ABackslashAfterAFolderOnPosixGetsTheSlash) {
  EXPECT_EQ(backslashFolderHint("out\\"), "vantor: out\\ is a name prefix here, since folders end in /: out/");
  EXPECT_EQ(backslashFolderHint("my out\\"),
            "vantor: my out\\ is a name prefix here, since folders end in /: 'my out/'");
}

TEST(Hints, AnArgumentThatLooksLikeAnOptionIsNamedAsAFile) {
  EXPECT_EQ(notAnOptionHint("-q", kPosix),
            "vantor: -q is no option; vantor takes only --help and --version, and reads ./-q as a file");
  EXPECT_EQ(notAnOptionHint("--output=my out", kPosix),
            "vantor: --output=my out is no option; vantor takes only --help and --version, and reads "
            "'./--output=my out' as a file");
  EXPECT_EQ(notAnOptionHint("-o", kWindows),
            "vantor: -o is no option; vantor takes only --help and --version, and reads .\\-o as a file");
}

}  // namespace
