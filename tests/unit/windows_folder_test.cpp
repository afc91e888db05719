// Where a Windows output's temporary is made: beside it, in the folder its
// path names. A '\' that is the second byte of a double-byte character ends
// no folder, or the temporary would land elsewhere under a name that starts
// with that character's first byte.
#include "platform/windows_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Code page 932: "ソ" is 83 5C and "表" 95 5C; "亜" is 88 9F, whose second
// byte is also a lead byte.
const std::string kSo = "\x83\x5C";
const std::string kHyo = "\x95\x5C";
const std::string kA = "\x88\x9F";

TEST(WindowsFolder, EndsAtTheLastSeparatorThatIsACharacterOfItsOwn) {
  struct Case {
    std::string path;
    std::size_t length;
    platform::LeadByteTest isLead = isShiftJisLead;
  };
  const Case cases[] = {
      {"a00.mid", 0},
      {"out\\a00.mid", 4},
      {"out/a00.mid", 4},
      {"a/b\\c00.mid", 4},
      {"C:a00.mid", 2},
      {"C:\\a00.mid", 3},
      {"C:out\\a00.mid", 6},
      {"\\\\server\\share\\a00.mid", 15},
      // Folders that end in a character whose second byte is 5C.
      {kSo + "\\a00.mid", 3},
      {"out" + kHyo + "\\a00.mid", 6},
      {kSo + "/" + kHyo + "00.mid", 3},
      // Such a character after the last separator, or with none.
      {"out\\" + kSo + "00.mid", 4},
      {kHyo + "00.mid", 0},
      {"C:" + kSo + "00.mid", 2},
      {kA + kSo + "00.mid", 0},
      {kA + "\\" + kA + kHyo + ".mid", 3},
      // A lead byte with nothing after it is a character of its own.
      {"out\\\x88", 4},
      // In a single-byte code page 5C is always a separator.
      {kSo + "00.mid", 2, noLeadBytes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::windowsFolderLength(c.path, c.isLead), c.length) << testing::PrintToString(c.path);
  }
}

}  // namespace
