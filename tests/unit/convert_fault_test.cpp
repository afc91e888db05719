// Faults of reads, writes, seeks and closes during a conversion, made by an
// in-memory storage: each is reported naming its file, the output it struck
// never takes its name (a file of that name keeps its bytes), and the
// outputs finished before it stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "fileio/file.h"
#include "memory_storage.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const Bytes kSig = {'p', 'Q', 'E', 'S'};
const Bytes kHead = {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04, 0x02, 0x00};
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

TEST(ConvertFaultTest, AFaultLeavesTheOutputsNameAsItWasAndKeepsTheFinishedOnes) {
  // Two sequences of 1,000 event bytes each: outputs of 38 + 1,004 bytes.
  const Bytes events(1000, 0x40);
  const Bytes input = concat({kSig, kHead, events, kEnd, kSig, kHead, events, kEnd});
  const std::string eio = std::strerror(EIO);
  struct Case {
    const char* what;
    std::function<void(MemoryStorage::Faults&)> fault;
    std::string thrown;
    std::string reported;
    std::vector<std::string> kept;
    std::vector<std::size_t> bufferSizes = {7, 64, FileContext::kDefaultBufferSize};
  };
  // The input lent in spans of 64, lost once a span passes past.
  const auto lentLostPast = [](std::int64_t past) {
    return [past](MemoryStorage::Faults& f) {
      f.lendSpan = 64;
      f.lentLostPast = past;
    };
  };
  const Case cases[] = {
      {"read fault in the second sequence",
       [](auto& f) { f.readFailsAt = 1500; },
       "File::read",
       "in.bin: " + eio,
       {"out/in00.mid"}},
      {"read fault in the first header", [](auto& f) { f.readFailsAt = 8; }, "File::read", "in.bin: " + eio, {}},
      {"write fault in an output",
       [](auto& f) { f.writeFailsPast = 500; },
       "File::write",
       "out/in00.mid: " + eio,
       {},
       {7, 64}},
      // A whole output held in the buffer reaches the storage at its close.
      {"write fault at the close",
       [](auto& f) { f.writeFailsPast = 500; },
       "File::close",
       "out/in00.mid: " + eio,
       {},
       {FileContext::kDefaultBufferSize}},
      // A length still held in the buffer is patched there, with no seek.
      {"seek fault patching the length",
       [](auto& f) { f.seekFails = true; },
       "File::seek",
       "out/in00.mid: " + eio,
       {},
       {7, 64}},
      {"close fault", [](auto& f) { f.closeFails = true; }, "File::close", "out/in00.mid: " + eio, {}},
      // An output finished from bytes lent after the loss is not kept,
      // though (in spans of 64) no further lend comes before its end.
      {"lent bytes lost at the end of the second sequence",
       lentLostPast(2000),
       "File::read",
       "in.bin: cut short while it was read",
       {"out/in00.mid"},
       {7, 64}},
      {"lent bytes lost in the first sequence",
       lentLostPast(500),
       "File::read",
       "in.bin: cut short while it was read",
       {}},
  };
  TestFiles files;
  for (const Case& c : cases) {
    for (std::size_t bufferSize : c.bufferSizes) {
      MemoryStorage storage;
      storage.files()["in.bin"] = input;
      const Bytes earlier = {'o', 'l', 'd'};  // files of the output names from an earlier run
      storage.files()["out/in00.mid"] = earlier;
      storage.files()["out/in01.mid"] = earlier;
      c.fault(storage.faults());
      File in("in.bin", files.contextFor(storage, bufferSize));
      CaptureStdout();
      CaptureStderr();
      EXPECT_EQ(thrownText([&] { convert(in, "out/"); }), c.thrown) << c.what << ", buffer " << bufferSize;
      std::string printed = "convert start in.bin\n";
      for (const std::string& kept : c.kept) printed += kept + "\n";
      EXPECT_EQ(GetCapturedStdout(), printed) << c.what << ", buffer " << bufferSize;
      EXPECT_EQ(GetCapturedStderr(), c.reported + "\n") << c.what << ", buffer " << bufferSize;
      for (const char* name : {"out/in00.mid", "out/in01.mid"}) {
        const bool replaced = std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
        EXPECT_EQ(storage.files()[name].size(), replaced ? 38u + 1004u : earlier.size())
            << c.what << ", buffer " << bufferSize << ", " << name;
      }
    }
  }
}

TEST(ConvertFaultTest, AWriteFaultStopsTheReadingOfTheInputWithinABufferOfIt) {
  // On a full disk the output fails at the write that fills its buffer, not
  // at its close after the rest of a long sequence was read for nothing.
  const Bytes input = concat({kSig, kHead, Bytes(1 << 20, 0x40), kEnd});
  const std::int64_t failsPast = 1000;
  for (std::size_t bufferSize : {std::size_t{64}, std::size_t{4096}, FileContext::kDefaultBufferSize}) {
    MemoryStorage storage;
    storage.files()["in.bin"] = input;
    storage.faults().writeFailsPast = failsPast;
    storage.faults().error = ENOSPC;
    TestFiles files;
    File in("in.bin", files.contextFor(storage, bufferSize));
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(thrownText([&] { convert(in, "out/"); }), "File::write") << "buffer " << bufferSize;
    GetCapturedStdout();
    EXPECT_EQ(GetCapturedStderr(), std::string("out/in00.mid: ") + std::strerror(ENOSPC) + "\n");
    // What the input's buffer read ahead, and what the output's held back.
    const std::int64_t buffer = static_cast<std::int64_t>(bufferSize);
    EXPECT_GE(storage.bytesRead(), failsPast) << "buffer " << bufferSize;
    EXPECT_LE(storage.bytesRead(), std::max(failsPast, buffer) + 2 * buffer) << "buffer " << bufferSize;
  }
}

TEST(ConvertFaultTest, ARunawayTrackIsStoppedWhereItWouldPassTheLimit) {
  // A signature and then a megabyte with no end of track, against a limit
  // of 1,000; a sequence after it is still converted.
  MemoryStorage storage;
  storage.files()["in.bin"] = concat({kSig, kHead, Bytes(1 << 20, 0x40), kSig, kHead, kEnd});
  // A small buffer hands the output's bytes on as they come.
  TestFiles files;
  File in("in.bin", files.contextFor(storage, 64, 1000));
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { convert(in, "out/"); }), "<no EMyException>");
  EXPECT_EQ(GetCapturedStderr(), "out/in00.mid: track too long for a MIDI file\n");
  EXPECT_EQ(GetCapturedStdout(), "convert start in.bin\nout/in01.mid\n");
  EXPECT_EQ(storage.files().count("out/in00.mid"), 0u);
  EXPECT_EQ(storage.files()["out/in01.mid"].size(), 38u + 4u);
  // Never more than the limit's worth reached the runaway output.
  EXPECT_GT(storage.bytesWritten(), 900);
  EXPECT_LE(storage.bytesWritten(), 22 + 1000 + 38 + 4);
}

}  // namespace
