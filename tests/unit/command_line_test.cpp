#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace platform {

// Shows the bytes and the pattern mark when a case fails.
void PrintTo(const Argument& arg, std::ostream* os) {
  *os << testing::PrintToString(arg.text) << (arg.wildcard ? " (pattern)" : "");
}

}  // namespace platform

namespace {

struct SplitCase {
  std::string line;
  std::vector<platform::Argument> args;
  platform::LeadByteTest isLead = isShiftJisLead;
};

platform::Argument pattern(const std::string& text) { return {text, true}; }

TEST(CommandLine, SplitsLikeTheWindowsProgram) {
  const SplitCase cases[] = {
      // Blanks and tabs, single and in runs, around and between arguments.
      {"prog a b", {{"a"}, {"b"}}},
      {"  prog \t a\t\tb  \t", {{"a"}, {"b"}}},
      {"prog\ta", {{"a"}}},
      {"prog", {}},
      {"prog   ", {}},
      {"", {}},
      // Quoted stretches.
      {R"(prog "my songs\a.seq" b)", {{R"(my songs\a.seq)"}, {"b"}}},
      {R"(prog a"b c"d"e" f)", {{"ab cde"}, {"f"}}},
      {R"(prog "" a "")", {{""}, {"a"}, {""}}},
      {R"(prog """")", {{""}}},
      {R"(prog "a b)", {{"a b"}}},  // never closed: the rest of the line
      {R"(prog a "b  c)", {{"a"}, {"b  c"}}},
      // A backslash matters only before a double quote.
      {R"(prog a\"b)", {{R"(a"b)"}}},
      {R"(prog "a\" b")", {{R"(a" b)"}}},
      {R"(prog "a\"" b)", {{R"(a")"}, {"b"}}},
      {R"(prog a\\b c\ \\")", {{R"(a\\b)"}, {R"(c\)"}, {R"(\")"}}},
      {R"(prog "out\" a.seq)", {{R"(out" a.seq)"}}},  // the quote never closes
      {R"(prog \\server\share\)", {{R"(\\server\share\)"}}},
      // Patterns: '*' or '?' outside every quoted stretch.
      {"prog *.seq a?.bin", {pattern("*.seq"), pattern("a?.bin")}},
      {R"(prog "*.seq" "a?")", {{"*.seq"}, {"a?"}}},
      {R"(prog "my songs"\*.seq)", {pattern(R"(my songs\*.seq)")}},
      {R"(prog "my *"x)", {{"my *x"}}},
      {R"(prog \"*.seq)", {pattern(R"("*.seq)")}},
      {R"(prog "x\"*.seq)", {{R"(x"*.seq)"}}},
      // The program's name: its own quote rule, no backslash rule.
      {R"("C:\Program Files\vantor.exe" a.seq)", {{"a.seq"}}},
      {R"("C:\tools\vantor"a.seq b)", {{"a.seq"}, {"b"}}},
      {R"("C:\tools\" a.seq)", {{"a.seq"}}},
      {R"(  "vantor"   a)", {{"a"}}},
      {R"("vantor a b)", {}},
      {R"(pro"g a b")", {{"a"}, {"b"}}},
      // Double-byte characters are copied whole: a second byte 5C or 22 is
      // neither a backslash nor a quote.
      {"prog \x95\x5C\"a b\"",
       {{"\x95\x5C"
         "a b"}}},
      {"prog \x95\x5C\"a b\"", {{"\x95\"a"}, {"b"}}, noLeadBytes},
      {"prog \"\x81\x22 x\" y", {{"\x81\x22 x"}, {"y"}}},
      {"prog \"\x81\x22 x\" y", {{"\x81"}, {"x y"}}, noLeadBytes},
      {"prog \x81\x22*.seq", {pattern("\x81\x22*.seq")}},
      {"\"\x81\x22prog\" a", {{"a"}}},
      {"prog a\x81", {{"a\x81"}}},  // a lead byte at the very end stands alone
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(platform::splitCommandLine(c.line, c.isLead), c.args) << testing::PrintToString(c.line);
  }
}

}  // namespace
