// The platform's part in writing outputs under temporary names: a temporary
// is never a file that exists, it replaces its final name in one step, an
// interruption removes the temporaries it watches even while they are open,
// and a run passes over temporary names taken already, up to 1,000 of them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "convert/convert.h"
#include "fileio/temporary_name.h"
#include "platform/file_handle.h"
#include "platform/interrupt.h"
#include "platform/output_folder.h"
#include "platform/system.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class TemporaryFilesTest : public TempDirTest {
 protected:
  // The test's folder, opened as outputs open theirs.
  void openFolder(platform::OutputFolder& folder) {
    int error = 0;
    ASSERT_TRUE(folder.open(dirWithSeparator(), error)) << std::strerror(error);
  }
  // Writes text into a file made by an OutputFolder and closes it.
  static void writeAndClose(platform::FileHandle file, const std::string& text) {
    int error = 0;
    EXPECT_TRUE(platform::writeFile(file, reinterpret_cast<const unsigned char*>(text.data()), text.size(), error))
        << std::strerror(error);
    EXPECT_TRUE(platform::closeFile(file, error)) << std::strerror(error);
  }
};

TEST_F(TemporaryFilesTest, ATemporaryIsNeverAFileThatExists) {
  writeBytes(path("there.tmp"), {1, 2, 3});
  platform::OutputFolder folder;
  openFolder(folder);
  int error = 0;
  EXPECT_EQ(folder.createTemporary("there.tmp", platform::NameInFolder(), error), platform::kNoFile);
  EXPECT_EQ(error, EEXIST);
  EXPECT_FALSE(folder.holdsTemporary());
  EXPECT_EQ(readBytes(path("there.tmp")), (Bytes{1, 2, 3}));
}

TEST_F(TemporaryFilesTest, MovingTheTemporaryTakesTheNameWhole) {
  writeBytes(path("out.mid"), {1, 2, 3});
  std::filesystem::create_directory(path("folder.mid"));
  platform::OutputFolder folder;
  openFolder(folder);
  int error = 0;
  const platform::FileHandle file = folder.createTemporary("new.tmp", platform::NameInFolder(), error);
  ASSERT_NE(file, platform::kNoFile) << std::strerror(error);
  writeAndClose(file, "\x04\x05");
  // Onto a folder it fails, as opening the folder for writing does, and the
  // temporary is still held.
  EXPECT_FALSE(folder.moveTemporary("folder.mid", error));
  EXPECT_NE(error, 0);
  EXPECT_TRUE(folder.holdsTemporary());
  ASSERT_TRUE(folder.moveTemporary("out.mid", error)) << std::strerror(error);
  EXPECT_FALSE(folder.holdsTemporary());
  EXPECT_EQ(readBytes(path("out.mid")), (Bytes{4, 5}));
  EXPECT_FALSE(std::filesystem::exists(path("new.tmp")));
}

TEST_F(TemporaryFilesTest, AFolderAtTheNameIsRefusedAsOpeningItForWritingIs) {
  std::filesystem::create_directory(path("folder.mid"));
  writeBytes(path("file.mid"), {1});
  platform::OutputFolder folder;
  openFolder(folder);
  platform::NameInFolder found;
  int error = 0;
  EXPECT_FALSE(folder.look("folder.mid", found, error));
  EXPECT_STREQ(std::strerror(error), directoryOpenReason());
  ASSERT_TRUE(folder.look("file.mid", found, error));
  EXPECT_TRUE(found.taken && found.regular);
  ASSERT_TRUE(folder.look("none.mid", found, error));
  EXPECT_FALSE(found.taken);
}

TEST_F(TemporaryFilesTest, WatchedTemporariesAreRemovedEvenWhileOpen) {
  platform::OutputFolder watched;
  platform::OutputFolder moved;
  openFolder(watched);
  openFolder(moved);
  int error = 0;
  const platform::FileHandle open = watched.createTemporary("watched.tmp", platform::NameInFolder(), error);
  ASSERT_NE(open, platform::kNoFile) << std::strerror(error);
  const platform::FileHandle other = moved.createTemporary("moved.tmp", platform::NameInFolder(), error);
  ASSERT_NE(other, platform::kNoFile) << std::strerror(error);
  writeAndClose(other, "an output");
  ASSERT_TRUE(moved.moveTemporary("kept.mid", error)) << std::strerror(error);

  platform::removeWatchedTemporaries();
  writeAndClose(open, "half an output");
  EXPECT_FALSE(std::filesystem::exists(path("watched.tmp")));
  EXPECT_TRUE(std::filesystem::exists(path("kept.mid")));
}

TEST(TemporaryNameTest, TheRandomPartIsEightHexDigits) {
  const std::string process = std::to_string(platform::processId());
  const struct {
    std::uint32_t random;
    const char* part;
  } cases[] = {{0, "00000000"}, {0x1a, "0000001a"}, {0x230208a5, "230208a5"}, {0xffffffff, "ffffffff"}};
  for (const auto& c : cases) EXPECT_EQ(temporaryName(c.random), "vantor-" + process + "-" + c.part + ".tmp");
}

// A random source that gives 1, 2, 3, ... from each restart, so that the
// names a run tries are known.
class CountedNames {
 public:
  CountedNames() { restart(); }
  static void restart() { next = 0; }
  static std::uint32_t count() { return ++next; }
  // The name of the n-th try.
  static std::string nth(std::uint32_t n) { return temporaryName(n); }

 private:
  static inline std::uint32_t next = 0;
};

TEST_F(TemporaryFilesTest, TakenTemporaryNamesArePassedOverUpToAThousand) {
  // An earlier output of the name makes it a replacement, which goes through
  // a temporary on every system; stale files hold the first names it tries.
  const Bytes sequence = {'p', 'Q', 'E', 'S', 0, 0, 0, 1, 1, 0xE0, 0x07, 0xA1, 0x20, 4, 2, 0, 0x00, 0xFF, 0x2F, 0x00};
  writeBytes(path("song.seq"), sequence);
  const CountedNames names;
  const std::unique_ptr<Storage> storage = makeSystemStorage(CountedNames::count);
  for (const std::uint32_t taken : {999u, 1000u}) {
    SCOPED_TRACE(std::to_string(taken) + " names taken");
    std::filesystem::remove_all(path("out"));
    std::filesystem::create_directory(path("out"));
    writeBytes(path("out/song00.mid"), {'o', 'l', 'd'});
    for (std::uint32_t n = 1; n <= taken; ++n) writeBytes(path("out/" + CountedNames::nth(n)), {'s'});
    CountedNames::restart();
    File input(path("song.seq"), contextFor(*storage));
    CaptureStdout();
    CaptureStderr();
    const std::string thrown = thrownText([&] { convert(input, path("out") + "/"); });
    GetCapturedStdout();
    const std::string errors = GetCapturedStderr();
    const auto left = std::distance(std::filesystem::directory_iterator(path("out")), {});
    if (taken < 1000) {
      EXPECT_EQ(thrown, "<no EMyException>");
      EXPECT_EQ(errors, "");
      EXPECT_EQ(readBytes(path("out/song00.mid")).size(), 38u + 4u);
    } else {
      // Where the temporary is named (at the open, or at the close of a file
      // that had none) depends on the system.
      EXPECT_NE(thrown, "<no EMyException>");
      EXPECT_EQ(errors, path("out") + "/song00.mid: " + std::strerror(EEXIST) + "\n");
      EXPECT_EQ(readBytes(path("out/song00.mid")), (Bytes{'o', 'l', 'd'}));
    }
    EXPECT_EQ(left, static_cast<std::ptrdiff_t>(taken) + 1) << "a stale file went, or a temporary stayed";
  }
}

// The folder of one output is held for the next in the same folder: two at
// once, one in another folder meanwhile, and a folder removed and made again
// under its path (empty, or holding a file of the output's name, which is
// then replaced as any other) all get their files where their paths lead now.
TEST_F(TemporaryFilesTest, EachOutputGetsItsFileWhereItsFoldersPathLeadsNow) {
  Storage& storage = systemStorage();
  const auto start = [&](const std::string& path) {
    int error = 0;
    std::unique_ptr<Device> device = storage.open(path, Storage::Mode::write, error);
    EXPECT_NE(device, nullptr) << path << ": " << std::strerror(error);
    return device;
  };
  const auto finish = [](const std::unique_ptr<Device>& device, unsigned char byte) {
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->write(&byte, 1) && device->close()) << std::strerror(device->error());
  };
  const std::string other = path("other");
  std::filesystem::create_directory(other);
  {
    const std::unique_ptr<Device> first = start(path("a.mid"));
    const std::unique_ptr<Device> second = start(path("b.mid"));
    const std::unique_ptr<Device> elsewhere = start(other + "/c.mid");
    finish(second, 2);
    finish(elsewhere, 3);
    finish(first, 1);
  }
  EXPECT_EQ(readBytes(path("a.mid")), (Bytes{1}));
  EXPECT_EQ(readBytes(path("b.mid")), (Bytes{2}));
  EXPECT_EQ(readBytes(other + "/c.mid"), (Bytes{3}));
  for (unsigned char round = 1; round <= 3; ++round) {
    SCOPED_TRACE("made again, round " + std::to_string(round));
    std::filesystem::remove_all(other);
    std::filesystem::create_directory(other);
    const bool taken = round == 3;
    if (taken) {
      writeBytes(other + "/d.mid", {'o', 'l', 'd'});
      std::filesystem::permissions(other + "/d.mid", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write |
                                                         std::filesystem::perms::group_read);
    }
    finish(start(other + "/d.mid"), round);
    EXPECT_EQ(readBytes(other + "/d.mid"), (Bytes{round}));
#ifndef _WIN32
    if (taken) {
      EXPECT_EQ(std::filesystem::status(other + "/d.mid").permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read);
    }
#endif
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other), {}), 1) << "a temporary was left";
  }
  // Gone for good: nothing is made where it was, and the reason is the
  // folder's.
  std::filesystem::remove_all(other);
  int error = 0;
  EXPECT_EQ(storage.open(other + "/f.mid", Storage::Mode::write, error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(other));
}

}  // namespace
