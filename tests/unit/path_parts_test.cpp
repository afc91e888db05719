/*
 * Checks how a path string is cut into drive, directory, name and extension, and how the numbered
 * .mid paths are put together from those parts. The tests work on literal strings only, so no file
 * is opened or created. The lead-byte rule handed to each call decides whether a '\', '.' or ':'
 * byte is a character of its own or the second half of a double-byte one. The split cases come
 * first; the tests of path building rely on the same parts.
 */
#include "text/path_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "test_support.h"

namespace {

// "\x95\x5C" is one Shift-JIS character whose second byte is '\'.
const std::string kKanji = "\x95\x5C";
// Characters whose second byte is a lead byte too: "亜" 88 9F, "ん" 82 F1,
// "東京" 93 8C 8B 9E. The byte after one starts a character of its own.
const std::string kA = "\x88\x9F";
const std::string kN = "\x82\xF1";
// All four bytes have lead-byte values, so looking back one byte can't tell where a character
// starts. Only pairing from the front (93 8C, then 8B 9E) shows that a '\' after them is a
// separator.
const std::string kTokyo = "\x93\x8C\x8B\x9E";

// One path and the parts expected of it. In each row drive + dir + name + ext joined in that order
// gives the path back, byte for byte; a new row should keep to that.
struct SplitCase {
  std::string path;
  std::string drive, dir, name, ext;
};

// The extension starts at the last dot of the last component, so "bgm.alt.seq" gives "bgm.alt" and
// ".seq". A last component that is just "." or ".." belongs to the directory instead, even with no
// separator after it.
TEST(PathParts, SplitsDriveDirNameAndExtension) {
  const SplitCase cases[] = {
      {"C:\\music\\bgm.alt.seq", "C:", "\\music\\", "bgm.alt", ".seq"},
      {"C:\\x\\y.z", "C:", "\\x\\", "y", ".z"},
      {"D:track.seq", "D:", "", "track", ".seq"},
      {"/unix/path.seq", "", "/unix/", "path", ".seq"},
      {"a/b\\c.d", "", "a/b\\", "c", ".d"},
      {"data\\bgm", "", "data\\", "bgm", ""},
      {"dir.d\\file", "", "dir.d\\", "file", ""},
      {"ab:c", "", "", "ab:c", ""},  // a colon counts only as the second character
      {"", "", "", "", ""},
      // Dots.
      {"name.", "", "", "name", "."},
      {"song.bin.", "", "", "song.bin", "."},
      {".seq", "", "", "", ".seq"},
      {"..bin", "", ".", "", ".bin"},
      {"..", "", "..", "", ""},
      {"a\\.", "", "a\\.", "", ""},
      {"a\\..", "", "a\\..", "", ""},
      {"C:.", "C:", ".", "", ""},
      {"dir\\", "", "dir\\", "", ""},
      // Double-byte characters whose second byte is '\'.
      {kKanji + ".seq", "", "", kKanji, ".seq"},
      {"dir\\" + kKanji + ".seq", "", "dir\\", kKanji, ".seq"},
      {kKanji + "\\x", "", kKanji + "\\", "x", ""},
      // Double-byte characters whose second byte is a lead byte.
      {kA + ".seq", "", "", kA, ".seq"},
      {kN + ".seq", "", "", kN, ".seq"},
      {kTokyo + "\\" + kA + "." + kN, "", kTokyo + "\\", kA, "." + kN},
      {kA + "\\x", "", kA + "\\", "x", ""},
      {"a" + kKanji + "\\b", "", "a" + kKanji + "\\", "b", ""},
      // A second byte that is a dot or a colon is neither.
      {"\x81.seq", "", "", "\x81.seq", ""},
      {"a\x81..b", "", "", "a\x81.", ".b"},
      {"\x81:x", "", "", "\x81:x", ""},
      {"x.\x95", "", "", "x", ".\x95"},  // a lead byte with nothing after it stands alone
      // Drives, and "." and ".." components.
      {"C:" + kKanji + ".seq", "C:", "", kKanji, ".seq"},
      {"C:\\", "C:", "\\", "", ""},
      {"C:..", "C:", "..", "", ""},
      {".", "", ".", "", ""},
      {"a\\.\\b.c", "", "a\\.\\", "b", ".c"},
      {"..\\..\\x.seq", "", "..\\..\\", "x", ".seq"},
  };
  for (const SplitCase& c : cases) {
    const PathParts parts = splitPath(c.path, isShiftJisLead);
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
    // The single-part getters run on the same rows, so they can't come to disagree with splitPath
    // unnoticed.
    EXPECT_EQ(getDrive(c.path, isShiftJisLead), c.drive) << c.path;
    EXPECT_EQ(getDir(c.path, isShiftJisLead), c.dir) << c.path;
    EXPECT_EQ(getName(c.path, isShiftJisLead), c.name) << c.path;
    EXPECT_EQ(getExt(c.path, isShiftJisLead), c.ext) << c.path;
  }
}

TEST(PathParts, TrailByteIsASeparatorOnlyWithoutDoubleByteRule) {
  // The bytes are 95 5C followed by ".seq". With no lead bytes the 5C is a plain '\', so the
  // directory ends there and nothing is left between it and the dot for the name.
  const std::string path = kKanji + ".seq";
  EXPECT_EQ(getDir(path, noLeadBytes), "\x95\\");
  EXPECT_EQ(getName(path, noLeadBytes), "");
}

TEST(PathParts, LeadByteRuleIsNeverAskedAboutAsciiBytes) {
  // No code page has a lead byte below 0x80: a rule that says otherwise is not asked.
  const platform::LeadByteTest everyByteLeads = [](unsigned char) { return true; };
  // If the rule were asked about 'C', it would pair it with the ':' and the drive would be lost;
  // the same would happen to the letters before '\' and '.'.
  const PathParts parts = splitPath("C:\\dir\\a.b", everyByteLeads);
  EXPECT_EQ(parts.drive, "C:");
  EXPECT_EQ(parts.dir, "\\dir\\");
  EXPECT_EQ(parts.name, "a");
  EXPECT_EQ(parts.ext, ".b");
  // 0x95 is not ASCII, so here the rule is asked: the '\' becomes its second byte and the whole
  // string is the name.
  EXPECT_EQ(getName("\x95\\x", everyByteLeads), "\x95\\x");
}

TEST(PathParts, LongPathIsSplitWhole) {
  // The directory is 301 bytes and the name 280, so a fixed buffer of 256 bytes for either would
  // cut it and fail the test.
  const std::string dir = std::string(300, 'd') + "\\";
  const std::string name(280, 'n');
  const PathParts parts = splitPath("C:" + dir + name + ".seq", isShiftJisLead);
  EXPECT_EQ(parts.drive, "C:");
  EXPECT_EQ(parts.dir, dir);
  EXPECT_EQ(parts.name, name);
  EXPECT_EQ(parts.ext, ".seq");
  EXPECT_EQ(outputPath("out\\", dir + name + ".seq", 4, isShiftJisLead), "out\\" + name + "04.mid");
}

// Bytes are paired from index 0. In kA + kA, index 2 follows 9F, which has a lead-byte value but
// is already used up as a second byte, so index 2 starts a character and index 3 is the trail
// byte.
TEST(PathParts, TellsTrailBytesCountingFromTheStart) {
  struct Case {
    std::string text;
    size_t index;
    bool trail;
  };
  const Case cases[] = {
      {kKanji, 1, true},
      {kKanji, 0, false},
      {"a" + kKanji, 2, true},
      {"\x95\x95\\", 2, false},  // 95 95 is one character; the '\' stands alone
      {"\x95\x95" + kKanji, 3, true},
      {"\x95", 0, false},
      {kA, 1, true},
      {kA + "\\", 2, false},
      {kA + kA, 2, false},
      {kA + kA, 3, true},
      {kTokyo, 2, false},
      {"ab\\", 2, false},
      {kKanji + "x", 2, false},
      {"\x95\x95\x95", 2, false},
  };
  for (const Case& c : cases) {
    // PrintToString writes bytes such as 95 as hex escapes, which keeps a failure message
    // readable.
    EXPECT_EQ(platform::isTrailByte(c.text, c.index, isShiftJisLead), c.trail)
        << testing::PrintToString(c.text) << " at " << c.index;
  }
}

// kKanji ends in the byte 5C yet not in a separator, while kA + "\\" does end in one, since 9F
// already belongs to the character before. Empty text gives false.
TEST(PathParts, EndsWithSeparatorOnlyForAWholeCharacter) {
  struct Case {
    std::string text;
    bool ends;
  };
  const Case cases[] = {
      {"dir\\", true},       {"dir/", true},       {"dir", false},    {"", false},           {kKanji, false},
      {kKanji + "\\", true}, {"\x95\x95\\", true}, {kA + "\\", true}, {kTokyo + "\\", true}, {kN + kKanji, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(endsWithSeparator(c.text, isShiftJisLead), c.ends) << testing::PrintToString(c.text);
  }
}

// The old extension is dropped, then the number, a dot and the new extension follow the name,
// while drive and directory stay. Two digits are a minimum, not a limit: 7 gives "07" and 100
// gives "100". Without the added separator, "a\\.." would become "a\\..00.mid", a file in another
// directory.
TEST(PathParts, MakesNumberedPath) {
  struct Case {
    std::string path, ext;
    long long n;
    std::string expected;
  };
  const Case cases[] = {
      {"data\\bgm.seq", "mid", 7, "data\\bgm07.mid"},
      {"C:\\music\\bgm.alt.seq", "mid", 0, "C:\\music\\bgm.alt00.mid"},
      {"D:track.seq", "mid", 3, "D:track03.mid"},
      {"/unix/path.seq", ".mid", 1, "/unix/path01.mid"},  // ext given with its dot
      {"track", "mid", 100, "track100.mid"},
      // A "." or ".." directory gets the separator it lacks.
      {"a\\..", "mid", 0, "a\\..\\00.mid"},
      {"C:.", "mid", 2, "C:.\\02.mid"},
      // A '\' after a double-byte character is a separator of its own: none added.
      {kKanji + "\\x.seq", "mid", 1, kKanji + "\\x01.mid"},
      {kA + ".seq", "mid", 0, kA + "00.mid"},
      {kTokyo + "\\" + kN + ".seq", "mid", 2, kTokyo + "\\" + kN + "02.mid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(makeNumberedPath(c.path, c.ext, c.n, isShiftJisLead), c.expected) << c.path;
  }
}

// Only the name of the input survives here: its drive, directory and extension leave no trace in
// the result. An input with an empty name, such as ".seq", still gets a file, named by its number
// alone.
TEST(PathParts, BuildsOutputPathFromBaseNameAndIndex) {
  struct Case {
    // In each row outDir is empty or already ends in its separator, and it appears in the result
    // unchanged.
    std::string outDir, input;
    long long n;
    std::string expected;
  };
  const Case cases[] = {
      {"out\\", "C:\\music\\bgm.alt.seq", 0, "out\\bgm.alt00.mid"},
      {"out\\", "D:track.seq", 3, "out\\track03.mid"},
      {"out\\", "data\\bgm", 12, "out\\bgm12.mid"},
      {"out\\", "song.", 0, "out\\song00.mid"},
      {"out\\", "song.bin.", 2, "out\\song.bin02.mid"},
      {"out\\", ".seq", 0, "out\\00.mid"},
      {"out\\", "dir.d\\file", 5, "out\\file05.mid"},
      {"out\\", "track", 7, "out\\track07.mid"},
      {"out\\", "track", 100, "out\\track100.mid"},
      {"out/", "/unix/path.seq", 1, "out/path01.mid"},
      {"", "track", 0, "track00.mid"},
      {"out\\", "dir\\" + kKanji + ".seq", 0, "out\\" + kKanji + "00.mid"},
      {"out\\", kA + ".seq", 0, "out\\" + kA + "00.mid"},
      {kTokyo + "\\", kTokyo + "\\" + kN + ".seq", 1, kTokyo + "\\" + kN + "01.mid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outputPath(c.outDir, c.input, c.n, isShiftJisLead), c.expected)
        << c.outDir << " + " << c.input << " #" << c.n;
  }
}

}  // namespace
