/*
 * Runs the expansion of command-line arguments against a fake folder search, so that the outcome
 * depends on the listed entries and not on a disk. Each test builds the entries, passes arguments
 * through expand or expandArguments, and compares the resulting list; some also check which
 * searches were asked for or which patterns were reported unmatched. The Shift-JIS lead-byte rule
 * is used throughout, since a backslash byte can be the second half of a character.
 */
#include "cli/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using platform::DirEntry;
using Texts = std::vector<std::string>;

DirEntry file(const std::string& name) { return {name}; }
// The true flag marks the text as a pattern; arguments written without it are taken literally.
platform::Argument pattern(const std::string& text) { return {text, true}; }

// Answers every search with the same entries and records what was asked.
class FakeSearch {
 public:
  explicit FakeSearch(std::vector<DirEntry> entries) : entries_(std::move(entries)) {}
  // The returned function holds a pointer to this object, so the fake must outlive it.
  DirSearch search() {
    return [this](const std::string& folder, const std::string& namePattern) {
      asked.emplace_back(folder, namePattern);
      return entries_;
    };
  }
  std::vector<std::pair<std::string, std::string>> asked;

 private:
  std::vector<DirEntry> entries_;
};

Texts expand(const std::vector<platform::Argument>& args, FakeSearch& fake) {
  return expandArguments(args, fake.search(), isShiftJisLead);
}

TEST(Wildcard, PrefixEndsAfterTheLastSeparatorOrColon) {
  // In 95 5C the lead byte takes 5C with it, so no separator is left and the prefix is empty. In
  // 95 95 5C the first two bytes pair up, so 5C is a real separator and the prefix is three bytes
  // long.
  const std::pair<std::string, std::string> cases[] = {
      {"*.seq", ""},
      {"songs\\*.bin", "songs\\"},
      {"songs/*.bin", "songs/"},
      {"a/b\\c*.s", "a/b\\"},
      {"C:*.seq", "C:"},
      {"C:\\x\\?.seq", "C:\\x\\"},
      {"x\\C:a*", "x\\C:"},
      {"\x95\x5C*.seq", ""},  // 5C is the second byte of a character
      {"dir\\\x95\x5C*.seq", "dir\\"},
      {"\x95\x95\\*.seq", "\x95\x95\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.first.substr(0, wildcardPrefixLength(c.first, isShiftJisLead)), c.second) << c.first;
  }
}

TEST(Wildcard, PatternBecomesItsFilesWhereItStands) {
  // The entries are out of alphabetical order on purpose: the expansion must keep the order of the
  // search.
  FakeSearch fake({file("b.seq"), file("a.seq")});
  EXPECT_EQ(expand({{"vantor"}, {"x.seq"}, pattern("songs\\*.seq"), {"out\\"}}, fake),
            (Texts{"vantor", "x.seq", "songs\\b.seq", "songs\\a.seq", "out\\"}));
  // The folder and the name part are searched as split by the prefix.
  EXPECT_EQ(fake.asked, (std::vector<std::pair<std::string, std::string>>{{"songs\\", "*.seq"}}));
}

TEST(Wildcard, ArgumentsThatAreNoPatternsAreNotSearched) {
  FakeSearch fake({file("a.seq")});
  // The star in these texts has no effect, because the flag decides and not the characters.
  EXPECT_EQ(expand({{"vantor"}, {"*.seq"}, {"out*/"}, {""}}, fake), (Texts{"vantor", "*.seq", "out*/", ""}));
  EXPECT_TRUE(fake.asked.empty());
}

TEST(Wildcard, DirectoriesHiddenAndSystemFilesAreLeftOut) {
  DirEntry folder = file("sub.seq");
  folder.directory = true;
  DirEntry hidden = file("h.seq");
  hidden.hidden = true;
  DirEntry system = file("s.seq");
  system.system = true;
  FakeSearch fake({file("z.seq"), folder, hidden, system, file("a.seq")});
  EXPECT_EQ(expand({pattern("*.seq")}, fake), (Texts{"z.seq", "a.seq"}));
}

TEST(Wildcard, PatternStaysWhenNothingIsPassedOn) {
  DirEntry folder = file("dir.seq");
  folder.directory = true;
  // An empty answer and one with nothing but a folder must both leave the pattern's text whole,
  // its prefix included.
  const std::vector<std::vector<DirEntry>> answers = {{}, {folder}};
  for (const auto& answer : answers) {
    FakeSearch fake(answer);
    EXPECT_EQ(expand({pattern("C:*.none"), pattern("b?")}, fake), (Texts{"C:*.none", "b?"}));
  }
}

TEST(Wildcard, UnmatchedPatternsAreListedWithWhatTheirSearchFound) {
  DirEntry folder = file("sub");
  folder.directory = true;
  DirEntry hidden = file(".h");
  hidden.hidden = true;
  const struct {
    const char* what;
    std::vector<DirEntry> answer;
    PatternFound found;
  } cases[] = {
      {"nothing", {}, PatternFound::nothing},
      {"a folder", {folder}, PatternFound::folders},
      {"a hidden file", {hidden}, PatternFound::hiddenFiles},
      {"both: the folders tell more", {hidden, folder}, PatternFound::folders},
  };
  for (const auto& c : cases) {
    FakeSearch fake(c.answer);
    std::vector<UnmatchedPattern> unmatched;
    EXPECT_EQ(expandArguments({{"vantor"}, {"a"}, pattern("songs/*")}, fake.search(), isShiftJisLead, &unmatched),
              (Texts{"vantor", "a", "songs/*"}));
    ASSERT_EQ(unmatched.size(), 1u) << c.what;
    // The index counts from the program name at 0, so the pattern, third in the list, is 2.
    EXPECT_EQ(unmatched[0].argument, 2u) << c.what;
    EXPECT_EQ(unmatched[0].folder, "songs/") << c.what;
    EXPECT_EQ(unmatched[0].found, c.found) << c.what;
  }
  // A pattern that matched a file is none of them.
  FakeSearch fake({file("x"), folder});
  // The folder beside the file changes nothing: one file passed on keeps the pattern off the list.
  std::vector<UnmatchedPattern> unmatched;
  expandArguments({pattern("*")}, fake.search(), isShiftJisLead, &unmatched);
  EXPECT_TRUE(unmatched.empty());
}

}  // namespace
