// The run loop's status for a track too long for a MIDI file, which the
// black-box table cannot show without writing 4 GiB: the limit is lowered.
// The output fails alone; the rest of its input is still converted.
#include "cli/run_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const Bytes kSequence = {'p', 'Q', 'E', 'S', 0, 0, 0, 1, 1, 0xE0, 0x07, 0xA1, 0x20, 4, 2, 0};
const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

class RunLoopTest : public TempDirTest {};

TEST_F(RunLoopTest, ATrackTooLongFailsItsOutputWithStatusTwoAfterTheRestIsConverted) {
  writeBytes(path("long.seq"), concat({kSequence, Bytes(100, 0x40), kEndOfTrack, kSequence, kEndOfTrack}));
  writeBytes(path("short.seq"), concat({kSequence, kEndOfTrack}));
  const std::string out = dirWithSeparator();
  const struct {
    std::vector<std::string> inputs;
    int status;
  } cases[] = {
      {{"short.seq"}, kExitSuccess},
      {{"long.seq", "short.seq"}, kExitFileFailed},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"vantor"};
    for (const std::string& input : c.inputs) args.push_back(path(input));
    args.push_back(out);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(runLoop(args, onDisk(FileContext::kDefaultBufferSize, 64)), c.status);
    GetCapturedStdout();
    const std::string errors = GetCapturedStderr();
    EXPECT_EQ(errors, c.status == kExitSuccess ? "" : path("long00.mid") + ": track too long for a MIDI file\n");
    EXPECT_TRUE(std::filesystem::exists(path("short00.mid")));
    EXPECT_FALSE(std::filesystem::exists(path("long00.mid")));
    EXPECT_EQ(std::filesystem::exists(path("long01.mid")), c.status != kExitSuccess);
  }
}

}  // namespace
