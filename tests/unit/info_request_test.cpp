// The help's last line points to the manual page in the way that works
// where the program lies.
#include "cli/info_request.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ManualPointer, NamesThePageByItsPathWhereManDoesNotSearch) {
  const std::set<std::string> pages = {
      "/usr/share/man/man1/vantor.1.gz",
      "/usr/local/share/man/man1/vantor.1.gz",
      "/home/me/.local/share/man/man1/vantor.1.gz",
      "/tmp/vantor-1.0.0-Linux-x86_64/share/man/man1/vantor.1.gz",
      "/tmp/my tools/share/man/man1/vantor.1.gz",
      "/share/man/man1/vantor.1.gz",
  };
  const auto exists = [&](const std::string& path) { return pages.count(path) == 1; };
  const struct {
    std::string program;
    std::string pointer;
  } cases[] = {
      {"/usr/bin/vantor", "See man vantor for more."},        // the Debian package
      {"/usr/local/bin/vantor", "See man vantor for more."},  // an install into /usr/local
      {"/home/me/.local/bin/vantor", "See man -l /home/me/.local/share/man/man1/vantor.1.gz for more."},
      {"/tmp/vantor-1.0.0-Linux-x86_64/bin/vantor",
       "See man -l /tmp/vantor-1.0.0-Linux-x86_64/share/man/man1/vantor.1.gz for more."},
      {"/tmp/my tools/bin/vantor", "See man -l '/tmp/my tools/share/man/man1/vantor.1.gz' for more."},
      {"/bin/vantor", "See man -l /share/man/man1/vantor.1.gz for more."},
      // No page beside it: a build tree, a copy of the program alone.
      {"/opt/tools/bin/vantor", "See man vantor for more."},
      {"/work/build/default/vantor", "See man vantor for more."},
      {"/tmp/bin", "See man vantor for more."},
      {"", "See man vantor for more."},
  };
  for (const auto& c : cases) EXPECT_EQ(manualPointer(c.program, exists), c.pointer) << c.program;
}

}  // namespace
