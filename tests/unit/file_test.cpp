#include "fileio/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "memory_storage.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class FileTest : public TempDirTest {};

TEST_F(FileTest, OpenOfMissingFileReportsPathAndReason) {
  const std::string missing = path("missing.seq");
  File file(missing, onDisk());
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { file.open("rb"); }), "File::open");
  EXPECT_EQ(GetCapturedStderr(), missing + ": No such file or directory\n");
  // The File stays closed.
  EXPECT_EQ(thrownText([&] { file.seek(0); }), "File::seek");
}

TEST_F(FileTest, OpenOfEmptyPathReportsReasonAlone) {
  File file("", onDisk());
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { file.open("rb"); }), "File::open");
  EXPECT_EQ(GetCapturedStderr(), "No such file or directory\n");
}

TEST_F(FileTest, DirectoryCannotBeOpened) {
  for (const char* mode : {"rb", "wb"}) {
    File file(dir_.string(), onDisk());
    CaptureStderr();
    EXPECT_EQ(thrownText([&] { file.open(mode); }), "File::open") << mode;
    EXPECT_EQ(GetCapturedStderr(), dir_.string() + ": " + directoryOpenReason() + "\n") << mode;
  }
}

TEST_F(FileTest, SecondOpenKeepsTheFirstStream) {
  const std::string input = path("in.bin");
  writeBytes(input, {1, 2, 3});
  File file(input, onDisk());
  file.open("rb");
  file.open("wb");  // must neither truncate nor switch to writing
  unsigned char got[3] = {};
  EXPECT_TRUE(file.read(got, 3));
  EXPECT_EQ(Bytes(got, got + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(readBytes(input), (Bytes{1, 2, 3}));
}

TEST_F(FileTest, ClosedFileRefusesTransfersSilently) {
  File file(path("never-opened.bin"), onDisk());
  unsigned char byte = 0;
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { file.seek(0); }), "File::seek");
  EXPECT_EQ(thrownText([&] { file.read(&byte, 1); }), "File::read");
  EXPECT_EQ(thrownText([&] { file.write(&byte, 1); }), "File::write");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(path("never-opened.bin")));
}

TEST_F(FileTest, MidEndWithoutTrackThrows) {
  File output(path("out.mid"), onDisk());
  output.open("wb");
  EXPECT_EQ(thrownText([&] { output.midEnd(); }), "File::midEnd");
}

TEST_F(FileTest, SizeOpensClosedFileForReading) {
  const std::string input = path("in.bin");
  writeBytes(input, {9, 8, 7, 6, 5});
  File file(input, onDisk());
  EXPECT_EQ(file.size(), 5);
  // Left at the end, open for reading, content untouched.
  unsigned char byte = 0;
  EXPECT_FALSE(file.read(&byte, 1));
  EXPECT_EQ(file.seek(1), 0);
  EXPECT_TRUE(file.read(&byte, 1));
  EXPECT_EQ(byte, 8);
  EXPECT_EQ(readBytes(input).size(), 5u);
}

TEST_F(FileTest, KnownSizeOfRegularFileLeavesTheReadWhereItWas) {
  const std::string input = path("in.bin");
  writeBytes(input, {9, 8, 7, 6, 5});
  File file(input, onDisk(2));  // a small buffer, so that a read ahead stands between the reads
  file.open("rb");
  unsigned char byte = 0;
  EXPECT_TRUE(file.read(&byte, 1));
  EXPECT_EQ(file.knownSize(), 5);
  EXPECT_TRUE(file.read(&byte, 1));
  EXPECT_EQ(byte, 8);
  EXPECT_TRUE(file.read(&byte, 1));
  EXPECT_EQ(byte, 7);
}

TEST_F(FileTest, DeviceHasNoKnownSize) {
  File device(nullDevicePath(), onDisk());
  device.open("rb");
  EXPECT_EQ(device.knownSize(), -1);
}

TEST_F(FileTest, SizeOfOutputCountsBytesWrittenSoFar) {
  File output(path("out.bin"), onDisk());
  output.open("wb");
  EXPECT_EQ(output.size(), 0);
  const unsigned char bytes[3] = {1, 2, 3};
  EXPECT_TRUE(output.write(bytes, 3));
  EXPECT_EQ(output.size(), 3);
  EXPECT_TRUE(output.write(bytes, 2));
  EXPECT_EQ(output.size(), 5);
}

TEST_F(FileTest, ReadAtEndOfInputReturnsFalse) {
  const std::string input = path("in.bin");
  writeBytes(input, {0xAA, 0xBB});
  File file(input, onDisk());
  file.open("rb");
  unsigned char got[4] = {};
  EXPECT_FALSE(file.read(got, 4));  // short: only 2 bytes left
  EXPECT_EQ(got[0], 0xAA);
  EXPECT_EQ(got[1], 0xBB);
  EXPECT_FALSE(file.read(got, 1));  // nothing left
  EXPECT_FALSE(file.read(got, 1));
}

TEST_F(FileTest, EndOfInputStaysTheEndUntilASeek) {
  // Bytes that arrive after the end was seen, as in a file still being written
  // or at a terminal after its end-of-file, wait for a seek: one end is enough.
  const std::pair<const char*, std::function<bool(File&)>> nextReads[] = {
      {"one byte",
       [](File& f) {
         unsigned char b;
         return f.read(&b, 1);
       }},
      {"more than the buffer holds",
       [](File& f) {
         unsigned char b[8];
         return f.read(b, 8);
       }},
      {"read ahead", [](File& f) { return !f.readAhead().empty(); }},
  };
  const std::string input = path("in.bin");
  for (const auto& [how, readsMore] : nextReads) {
    writeBytes(input, {1, 2, 3});
    File file(input, onDisk(4));
    file.open("rb");
    unsigned char got[3] = {};
    ASSERT_TRUE(file.read(got, 3));  // asks the stream for 4: the end is seen
    EXPECT_FALSE(readsMore(file)) << how;
    appendBytes(input, {4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_FALSE(readsMore(file)) << how << ": read past the end";
    // A seek starts over.
    ASSERT_EQ(file.seek(3), 0) << how;
    unsigned char byte = 0;
    EXPECT_TRUE(file.read(&byte, 1)) << how;
    EXPECT_EQ(byte, 4) << how;
  }
}

TEST_F(FileTest, ReadFaultIsReportedAndThrown) {
  // A stream opened for writing cannot be read: a fault, not the end of input.
  const std::string output = path("out.bin");
  std::FILE* probe = std::fopen(path("probe.bin").c_str(), "wb");
  ASSERT_NE(probe, nullptr);
  const bool readIsFault = std::fgetc(probe) == EOF && std::ferror(probe);
  std::fclose(probe);
  if (!readIsFault) GTEST_SKIP() << "this C runtime (Wine's) takes it for the end of the stream";
  File file(output, onDisk());
  file.open("wb");
  unsigned char byte = 0;
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { file.read(&byte, 1); }), "File::read");
  const std::string printed = GetCapturedStderr();
  EXPECT_EQ(printed.rfind(output + ": ", 0), 0u) << printed;
  EXPECT_GT(printed.size(), output.size() + 3) << "no reason given: " << printed;
  EXPECT_EQ(printed.back(), '\n');
}

bool onPageBoundary(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 4096 == 0; }

TEST_F(FileTest, EveryLoadStartsOnAPageBoundaryInABufferKeptForTheNextFile) {
  // The system copies into a buffer off a cache line several times slower.
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{4099}, FileContext::kDefaultBufferSize}) {
    const std::string input = path("in.bin");
    Bytes bytes(3 * size + 5);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    writeBytes(input, bytes);
    const unsigned char* first = nullptr;
    {
      File file(input, onDisk(size));
      file.open("rb");
      Bytes got;
      for (ByteSpan span = file.readAhead(); !span.empty(); span = file.readAhead()) {
        EXPECT_TRUE(onPageBoundary(span.data)) << "buffer " << size << ", at " << got.size();
        if (!first) first = span.data;
        got.insert(got.end(), span.data, span.data + span.size);
        file.consume(span.size);
      }
      EXPECT_EQ(got, bytes) << "buffer " << size;
    }
    // The next input of the run reads into the same memory.
    File next(input, onDisk(size));
    next.open("rb");
    EXPECT_EQ(next.readAhead().data, first) << "buffer " << size;
  }
}

TEST_F(FileTest, ALongInputReadsTheSameThroughSpansSeeksLongReadsAndGrowth) {
  // Longer than the system lends at a time (where it lends views of files),
  // and no multiple of a page.
  const std::string input = path("long.bin");
  Bytes bytes((std::size_t{5} << 20) + 4097);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 4096);
  writeBytes(input, bytes);
  for (std::size_t size : {std::size_t{4099}, FileContext::kDefaultBufferSize}) {
    File file(input, onDisk(size));
    file.open("rb");
    Bytes got;
    for (ByteSpan span = file.readAhead(); !span.empty(); span = file.readAhead()) {
      ASSERT_LE(span.size, size);
      got.insert(got.end(), span.data, span.data + span.size);
      file.consume(span.size);
    }
    EXPECT_TRUE(got == bytes) << "buffer " << size;
    // Back to just before a view's edge, then a read across it.
    const std::size_t edge = (std::size_t{2} << 20) - 5;
    ASSERT_EQ(file.seek(static_cast<std::int64_t>(edge)), 0);
    unsigned char ten[10];
    ASSERT_TRUE(file.read(ten, sizeof ten));
    EXPECT_TRUE(Bytes(ten, ten + 10) == Bytes(bytes.begin() + edge, bytes.begin() + edge + 10)) << "buffer " << size;
    // A read longer than the buffer goes on where the spans left off.
    Bytes big(3 << 20);
    ASSERT_TRUE(file.read(big.data(), big.size()));
    EXPECT_TRUE(big == Bytes(bytes.begin() + edge + 10, bytes.begin() + edge + 10 + big.size())) << "buffer " << size;
  }
  // What the file grew by after its open is read too.
  File file(input, onDisk());
  file.open("rb");
  const Bytes added(1000, 0x5A);
  {
    std::ofstream more(input, std::ios::binary | std::ios::app);
    more.write(reinterpret_cast<const char*>(added.data()), static_cast<std::streamsize>(added.size()));
  }
  Bytes got;
  for (ByteSpan span = file.readAhead(); !span.empty(); span = file.readAhead()) {
    got.insert(got.end(), span.data, span.data + span.size);
    file.consume(span.size);
  }
  EXPECT_TRUE(got == concat({bytes, added}));
}

TEST(BufferPoolTest, AnInputAndItsOutputGiveTheirBuffersToTheNextInputAndOutput) {
  // Two files open at once, so the pool keeps two: the run maps its memory
  // once, not once for each input.
  MemoryStorage storage;
  storage.files()["in.bin"] = Bytes(100, 0x40);
  Console console(stdout, stderr);
  BufferPool buffers;
  const FileContext context{storage, console, buffers, 64};
  for (int round = 0; round < 3; ++round) {
    File input("in.bin", context);
    input.open("rb");
    const ByteSpan span = input.readAhead();
    File output("out.mid", context);
    output.open("wb");
    output.write(span.data, span.size);
    output.close();
  }
  EXPECT_EQ(buffers.made(), 2u);
}

// Files whose close fails with EPERM and whose system will not remove what
// they leave, as in an append-only folder.
class LeavingStorage : public Storage {
 public:
  explicit LeavingStorage(std::string left) : left_(std::move(left)) {}
  std::unique_ptr<Device> open(const std::string&, Mode, int&) override {
    return std::make_unique<LeavingDevice>(left_);
  }

 private:
  class LeavingDevice : public Device {
   public:
    explicit LeavingDevice(std::string left) : left_(std::move(left)) {}
    std::size_t read(unsigned char*, std::size_t) override { return 0; }
    bool write(const unsigned char*, std::size_t) override { return true; }
    bool seek(std::int64_t) override { return true; }
    std::int64_t seekEnd() override { return 0; }
    std::int64_t tell() override { return 0; }
    std::int64_t knownSize() override { return -1; }
    bool close() override { return false; }
    std::string abandon() override { return std::exchange(left_, std::string()); }
    int error() const override { return EPERM; }

   private:
    std::string left_;
  };
  std::string left_;
};

TEST_F(FileTest, AFileTheSystemWillNotRemoveIsNamedWithTheReason) {
  const std::string eperm = std::strerror(EPERM);
  const struct {
    const char* what;
    std::string left;
    std::function<void(File&)> end;
    std::string thrown, reported;
  } cases[] = {
      {"a failed close", "out/vantor-1-0000002a.tmp", [](File& f) { f.close(); }, "File::close",
       "out/a.mid: " + eperm + "; out/vantor-1-0000002a.tmp is left\n"},
      {"a failed close, all removed", "", [](File& f) { f.close(); }, "File::close", "out/a.mid: " + eperm + "\n"},
      {"an output given up", "out/vantor-1-0000002a.tmp", [](File& f) { f.discard(); }, "<no EMyException>",
       "out/a.mid: not written; out/vantor-1-0000002a.tmp is left\n"},
      {"an output given up, all removed", "", [](File& f) { f.discard(); }, "<no EMyException>", ""},
      {"a track too long", "out/vantor-1-0000002a.tmp", [](File& f) { f.refuseTrack(); }, "<no EMyException>",
       "out/a.mid: track too long for a MIDI file; out/vantor-1-0000002a.tmp is left\n"},
  };
  for (const auto& c : cases) {
    LeavingStorage storage(c.left);
    File output("out/a.mid", contextFor(storage));
    output.open("wb");
    output.write("x", 1);
    CaptureStderr();
    EXPECT_EQ(thrownText([&] { c.end(output); }), c.thrown) << c.what;
    EXPECT_EQ(GetCapturedStderr(), c.reported) << c.what;
  }
}

// Keeps where each write came from and the bytes written, at the offsets
// written to; a gathered write can be made to fail, as the system's does
// when it cannot read the caller's bytes, after taking some of them.
class WriteAddressStorage : public Storage {
 public:
  std::unique_ptr<Device> open(const std::string&, Mode, int&) override {
    return std::make_unique<AddressDevice>(*this);
  }
  std::vector<const unsigned char*> addresses;
  std::vector<unsigned char> bytes;
  std::size_t gatheredFailsAfter = SIZE_MAX;  // bytes a gathered write takes before it fails, once
  int gathered = 0;                           // gathered writes asked for

 private:
  class AddressDevice : public Device {
   public:
    explicit AddressDevice(WriteAddressStorage& storage) : storage_(storage) {}
    std::size_t read(unsigned char*, std::size_t) override { return 0; }
    bool write(const unsigned char* from, std::size_t n) override {
      if (n == 0) return true;
      storage_.addresses.push_back(from);
      if (storage_.bytes.size() < at_ + n) storage_.bytes.resize(at_ + n);
      std::memcpy(storage_.bytes.data() + at_, from, n);
      at_ += n;
      return true;
    }
    bool writeGathered(const unsigned char* first, std::size_t firstN, const unsigned char* second,
                       std::size_t secondN) override {
      ++storage_.gathered;
      const std::size_t takes = storage_.gatheredFailsAfter;
      if (takes >= firstN + secondN) return Device::writeGathered(first, firstN, second, secondN);
      storage_.gatheredFailsAfter = SIZE_MAX;
      const std::size_t ofFirst = std::min(takes, firstN);
      write(first, ofFirst);
      write(second, takes - ofFirst);
      error_ = EFAULT;
      return false;
    }
    bool seek(std::int64_t offset) override { return at_ = static_cast<std::size_t>(offset), true; }
    std::int64_t seekEnd() override { return 0; }
    std::int64_t tell() override { return static_cast<std::int64_t>(at_); }
    std::int64_t knownSize() override { return -1; }
    bool close() override { return true; }
    int error() const override { return error_; }

   private:
    WriteAddressStorage& storage_;
    std::size_t at_ = 0;
    int error_ = 0;
  };
};

TEST_F(FileTest, OutputsOneAfterAnotherWriteFromOnePageAlignedBuffer) {
  WriteAddressStorage storage;
  const unsigned char bytes[3] = {1, 2, 3};
  for (const char* name : {"a.mid", "b.mid"}) {
    File output(name, contextFor(storage, 7));
    output.open("wb");
    for (int i = 0; i < 5; ++i) output.write(bytes, sizeof bytes);  // fills the buffer twice
    output.close();
  }
  ASSERT_EQ(storage.addresses.size(), 6u);
  for (const unsigned char* from : storage.addresses) EXPECT_EQ(from, storage.addresses[0]);
  EXPECT_TRUE(onPageBoundary(storage.addresses[0]));
}

// A page-aligned block of n bytes, each its offset's pattern.
Buffer patterned(std::size_t n, unsigned factor) {
  Buffer block(n);
  for (std::size_t i = 0; i < n; ++i) block.data()[i] = static_cast<unsigned char>(i * factor + 1);
  return block;
}

TEST_F(FileTest, ALongWriteGoesStraightFromTheCallerOnlyWhereItsBytesCopyFast) {
  // The system copies between places at different distances into their
  // pages many times slower on some processors: there such bytes go
  // through the page-aligned buffer. A load they complete goes straight,
  // after the bytes held back, where they stand as far into their page as
  // they will in the file, or where the processor copies any distance fast.
  struct Case {
    std::size_t held, skew;
    bool fast, straight;
  };
  const Case cases[] = {
      {0, 0, false, true},   {0, 22, false, false}, {22, 22, false, true},
      {22, 0, false, false}, {22, 0, true, true},   {5, 3000, true, true},
  };
  const Buffer source = patterned(4 * 4096, 13);
  const std::size_t n = 2 * 4096 + 100;
  for (const Case& c : cases) {
    const std::string what =
        "held " + std::to_string(c.held) + ", skew " + std::to_string(c.skew) + (c.fast ? ", fast" : "");
    WriteAddressStorage storage;
    FileContext context = contextFor(storage, 4096);
    context.skewedCopiesFast = c.fast;
    File output("a.mid", context);
    output.open("wb");
    output.write(source.data(), c.held);
    const unsigned char* caller = source.data() + c.skew;
    output.write(caller, n);
    output.close();
    std::vector<unsigned char> expected(source.data(), source.data() + c.held);
    expected.insert(expected.end(), caller, caller + n);
    EXPECT_EQ(storage.bytes, expected) << what;
    bool fromCaller = false;
    for (const unsigned char* from : storage.addresses) {
      if (from >= source.data() && from < source.data() + source.size()) {
        fromCaller = true;
      } else {
        EXPECT_TRUE(onPageBoundary(from)) << what;
      }
    }
    EXPECT_EQ(fromCaller, c.straight) << what;
  }
}

TEST_F(FileTest, CallersBytesTheSystemCannotReadAreWrittenAgainThroughTheBuffer) {
  // Bytes lent by an input whose file is cut short under the write: the
  // system stops where it cannot read them. The File writes them again,
  // copied, where the copy meets the loss as the input tells it.
  const Buffer source = patterned(3 * 4096, 7);
  for (std::size_t takes : {std::size_t{0}, std::size_t{10}, std::size_t{3000}}) {
    WriteAddressStorage storage;
    storage.gatheredFailsAfter = takes;
    FileContext context = contextFor(storage, 4096);
    context.skewedCopiesFast = true;
    File output("a.mid", context);
    output.open("wb");
    output.write(source.data(), 22);
    output.write(source.data() + 1, 2 * 4096);
    output.close();
    std::vector<unsigned char> expected(source.data(), source.data() + 22);
    expected.insert(expected.end(), source.data() + 1, source.data() + 1 + 2 * 4096);
    EXPECT_EQ(storage.bytes, expected) << "taken " << takes;
    EXPECT_EQ(storage.gathered, 1) << "taken " << takes;  // the rest of the write goes through the buffer
  }
}

// A disk that takes no more bytes, made by an in-memory storage.
class FullDiskTest : public testing::Test, public TestFiles {
 protected:
  void SetUp() override {
    storage_.faults().writeFailsPast = 0;
    storage_.faults().error = ENOSPC;
  }
  MemoryStorage storage_;
};

TEST_F(FullDiskTest, BufferedBytesThatCannotBeStoredFailTheClose) {
  File output("full.bin", contextFor(storage_));
  output.open("wb");
  const unsigned char bytes[4] = {1, 2, 3, 4};
  output.write(bytes, 4);  // still in the File's buffer
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { output.close(); }), "File::close");
  EXPECT_EQ(GetCapturedStderr(), std::string("full.bin: ") + std::strerror(ENOSPC) + "\n");
  // The stream is gone all the same, and what was written never took the name.
  EXPECT_EQ(thrownText([&] { output.close(); }), "<no EMyException>");
  EXPECT_EQ(thrownText([&] { output.write(bytes, 1); }), "File::write");
  EXPECT_EQ(storage_.files().count("full.bin"), 0u);
}

TEST_F(FullDiskTest, WriteThatCannotBeStoredFails) {
  File output("full.bin", contextFor(storage_));
  output.open("wb");
  const Bytes big(128 * 1024, 0x55);
  CaptureStderr();
  EXPECT_EQ(thrownText([&] { output.write(big.data(), big.size()); }), "File::write");
  EXPECT_EQ(GetCapturedStderr(), std::string("full.bin: ") + std::strerror(ENOSPC) + "\n");
}

}  // namespace
