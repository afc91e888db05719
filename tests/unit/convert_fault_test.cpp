// Faults of reads, writes, seeks and closes during a conversion, made by an
// in-memory storage: each is reported naming its file, the output it struck
// is removed, and the outputs finished before it stay.
#include "convert/convert.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fileio/file.h"
#include "fileio/memory_storage.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const Bytes kSig = {'p', 'Q', 'E', 'S'};
const Bytes kHead = {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x07, 0xA1, 0x20, 0x04, 0x02, 0x00};
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

TEST(ConvertFaultTest, AFaultRemovesTheOutputItStruckAndKeepsTheFinishedOnes) {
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
  };
  const Case cases[] = {
      {"read fault in the second sequence", [](auto& f) { f.readFailsAt = 1500; }, "File::read",
       "in.bin: " + eio, {"out/in00.mid"}},
      {"read fault in the first header", [](auto& f) { f.readFailsAt = 8; }, "File::read", "in.bin: " + eio, {}},
      {"write fault in an output", [](auto& f) { f.writeFailsPast = 500; }, "File::write",
       "out/in00.mid: " + eio, {}},
      {"seek fault patching the length", [](auto& f) { f.seekFails = true; }, "File::seek",
       "out/in00.mid: " + eio, {}},
      {"close fault", [](auto& f) { f.closeFails = true; }, "File::close", "out/in00.mid: " + eio, {}},
  };
  for (const Case& c : cases) {
    for (std::size_t bufferSize : {std::size_t{7}, std::size_t{64}, File::kDefaultBufferSize}) {
      MemoryStorage storage;
      storage.files()["in.bin"] = input;
      c.fault(storage.faults());
      File in("in.bin", storage, bufferSize);
      CaptureStdout();
      CaptureStderr();
      EXPECT_EQ(thrownText([&] { convert(in, "out/"); }), c.thrown) << c.what << ", buffer " << bufferSize;
      std::string printed = "convert start in.bin\n";
      for (const std::string& kept : c.kept) printed += kept + "\n";
      EXPECT_EQ(GetCapturedStdout(), printed) << c.what << ", buffer " << bufferSize;
      EXPECT_EQ(GetCapturedStderr(), c.reported + "\n") << c.what << ", buffer " << bufferSize;
      std::vector<std::string> stored;
      for (const auto& file : storage.files()) {
        if (file.first != "in.bin") stored.push_back(file.first);
      }
      EXPECT_EQ(stored, c.kept) << c.what << ", buffer " << bufferSize;
      for (const std::string& kept : c.kept) EXPECT_EQ(storage.files()[kept].size(), 38u + 1004u);
    }
  }
}

}  // namespace
