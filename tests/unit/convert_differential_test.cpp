// convert passes long stretches of bytes in bulk; here it must give exactly
// what a plain byte-at-a-time conversion gives, on random inputs dense with
// the three patterns and their fragments, at buffer sizes that cut every
// pattern, and an output's length field, at every place. A raw disc image
// of such an input must give what the input itself gives, wherever its
// sector and buffer edges fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "convert/convert.h"
#include "convert/matcher.h"
#include "fileio/file.h"
#include "memory_storage.h"
#include "raw_image.h"
#include "test_support.h"
#include "text/path_parts.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const unsigned char kSignature[4] = {'p', 'Q', 'E', 'S'};
const unsigned char kTempo[2] = {0xFF, 0x51};
const unsigned char kEndOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};
const unsigned char kTempoLength = 0x03;

// The conversion as plainly as it can be put: one byte per call, every byte
// after a header through the signature matcher, every transfer straight to
// the stream (buffer size 1). A pack's later entries are read whole before
// anything of them is written.
class PlainConversion {
 public:
  PlainConversion(File& input, const std::string& outDir) : input_(input), outDir_(outDir) {}

  void run() {
    input_.open("rb");
    std::fputs("convert start ", stdout);
    input_.console().putLine(input_.name());
    if (!skipToSignature()) return;
    while (sequence()) {
    }
  }

 private:
  enum class Read { byte, signature, end };

  Read next(unsigned char& byte) {
    if (!input_.read(&byte, 1)) return Read::end;
    return signature_.match(byte) ? Read::signature : Read::byte;
  }
  // True at a signature, false at the end of the input.
  bool skipToSignature() {
    unsigned char byte;
    Read read;
    while ((read = next(byte)) == Read::byte) {
    }
    return read == Read::signature;
  }
  // Up to n bytes, unmatched; how many there were.
  std::size_t take(unsigned char* to, std::size_t n) {
    std::size_t got = 0;
    while (got < n && input_.read(to + got, 1)) ++got;
    return got;
  }
  static std::uint32_t field(const unsigned char* at, std::size_t n) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value << 8 | at[i];
    return value;
  }
  // The header a sequence file of this entry alone would have: version,
  // resolution, tempo, numerator, denominator and the first data byte.
  static void entryHeader(const unsigned char (&entry)[14], unsigned char (&header)[12]) {
    const unsigned char version[4] = {0, 0, 0, 1};
    std::copy(version, version + 4, header);
    std::copy(entry + 2, entry + 9, header + 4);
    header[11] = entry[13];
  }

  std::unique_ptr<File> open(const unsigned char (&header)[12]) {
    path_ = outputPath(outDir_, input_.name(), index_);
    FileContext unbuffered = input_.context();
    unbuffered.bufferSize = 1;
    auto output = std::make_unique<File>(path_, unbuffered);
    output->open("wb");
    output->midStart(header);
    tempo_.reset();
    endOfTrack_.reset();
    ended_ = false;
    return output;
  }
  void close(File& output) {
    output.midEnd();
    output.close();
    input_.console().putLine(path_);
    ++index_;
  }
  void event(File& output, unsigned char byte) {
    if (ended_) return;
    output.write(&byte, 1);
    if (tempo_.match(byte)) output.write(&kTempoLength, 1);
    if (endOfTrack_.match(byte)) ended_ = true;
  }
  // Copies up to limit bytes, or to a signature or the end of the input,
  // and says which came first (a byte: the limit).
  Read copy(File& output, std::uint64_t limit) {
    unsigned char byte;
    for (std::uint64_t i = 0; i < limit; ++i) {
      const Read read = next(byte);
      if (read != Read::byte) return read;
      event(output, byte);
    }
    return Read::byte;
  }

  // After a signature: its sequence, or its pack. True when a signature ended it.
  bool sequence() {
    signature_.reset();
    unsigned char header[12] = {};
    const std::size_t got = take(header, 4);
    if (got == 4 && header[0] == 0 && header[1] == 0 && !(header[2] == 0 && header[3] == 1)) return pack(header);
    take(header + got, got == 4 ? 8 : 0);
    const auto output = open(header);
    const Read read = copy(*output, UINT64_MAX);
    close(*output);
    return read == Read::signature;
  }

  bool pack(const unsigned char (&version)[12]) {
    // Of the first entry's header the fields are among the 12 header bytes;
    // the size's last three bytes and the first data byte are matched.
    unsigned char entry[14] = {version[2], version[3]};
    std::size_t got = 2 + take(entry + 2, 8);
    Read read = got == 10 ? Read::byte : Read::end;
    while (read == Read::byte && got < 14 && !(got == 13 && field(entry + 9, 4) == 0)) {
      read = next(entry[got]);
      if (read == Read::byte) {
        ++got;
      } else {
        entry[got] = 0;
      }
    }
    unsigned char header[12];
    entryHeader(entry, header);
    // The first entry is written whatever its end.
    const auto first = open(header);
    const std::uint32_t size = field(entry + 9, 4);
    if (read == Read::byte && size > 1) read = copy(*first, size - 1);
    close(*first);
    if (read != Read::byte) return read == Read::signature;
    std::uint32_t lastId = field(entry, 2);
    for (;;) {
      for (unsigned char& byte : entry) {
        const Read next_read = next(byte);
        if (next_read != Read::byte) return next_read == Read::signature;
        if (&byte == entry + 12 &&
            (field(entry, 2) != lastId + 1 || field(entry + 9, 4) == 0 || field(entry + 2, 2) == 0)) {
          return skipToSignature();
        }
      }
      Bytes data = {entry[13]};
      for (std::uint32_t i = 1; i < field(entry + 9, 4); ++i) {
        unsigned char byte;
        const Read next_read = next(byte);
        if (next_read != Read::byte) return next_read == Read::signature;
        data.push_back(byte);
      }
      const Bytes whole = {0xFF, 0x2F, 0x00};
      if (data.size() < 3 || !std::equal(whole.begin(), whole.end(), data.end() - 3)) return skipToSignature();
      entryHeader(entry, header);
      const auto output = open(header);
      for (std::size_t i = 1; i < data.size(); ++i) event(*output, data[i]);
      close(*output);
      lastId = field(entry, 2);
    }
  }

  File& input_;
  const std::string outDir_;
  Matcher signature_{kSignature, 4}, tempo_{kTempo, 2}, endOfTrack_{kEndOfTrack, 4};
  bool ended_ = false;  // the output's end of track was copied
  long long index_ = 0;
  std::string path_;
};

void plainConvert(File& input, const std::string& outDir) { PlainConversion(input, outDir).run(); }

// Random inputs built from the patterns, their fragments, near misses and
// quiet stretches long enough to span several buffers; of up to maxPieces pieces.
Bytes randomInput(std::mt19937& random, int maxPieces = 120) {
  const Bytes pieces[] = {
      {'p', 'Q', 'E', 'S'},
      {'p'},
      {'p', 'Q'},
      {'p', 'Q', 'E'},
      {'p', 'p', 'Q', 'E', 'S'},
      {0x00, 0xFF, 0x2F, 0x00},
      {0x00},
      {0x00, 0xFF},
      {0x00, 0xFF, 0x2F},
      {0x00, 0x00, 0xFF, 0x2F, 0x00},
      {0xFF, 0x51},
      {0xFF},
      {0xFF, 0xFF, 0x51},
      {0x00, 0xFF, 0x51},
      {0x51},
      {0x2F},
      {'Q'},
      {'S'},
  };
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(pieces)) + 2);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> quietLength(0, 90);
  std::uniform_int_distribution<int> pieceCount(0, maxPieces);
  Bytes input;
  for (int count = pieceCount(random); count > 0; --count) {
    const int which = pick(random);
    if (which < static_cast<int>(std::size(pieces))) {
      input.insert(input.end(), pieces[which].begin(), pieces[which].end());
    } else if (which == static_cast<int>(std::size(pieces))) {
      input.push_back(static_cast<unsigned char>(anyByte(random)));
    } else {
      // Bytes that start no pattern: passed in bulk by the fast path.
      for (int i = quietLength(random); i > 0; --i) input.push_back(static_cast<unsigned char>(0x20 + i % 15));
    }
  }
  return input;
}

// Packs whose chains go on or end in each way there is: entries whole or
// not, next headers whose id skips or whose size or resolution is 0, a size
// past what follows, signatures and fragments in the data, a first id of 1
// (read as a sequence file), and other bytes after a pack.
Bytes randomPacks(std::mt19937& random) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> packCount(1, 5);
  std::uniform_int_distribution<int> entryCount(1, 6);
  const auto bigEndian = [](std::uint32_t value, int n) {
    Bytes bytes;
    for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return bytes;
  };
  Bytes input;
  for (int pack = packCount(random); pack > 0; --pack) {
    const int first = percent(random);
    std::uint32_t id = first < 10 ? 1 : first < 20 ? 7 : 0;
    input = concat({input, {'p', 'Q', 'E', 'S', 0x00, 0x00}});
    for (int entry = entryCount(random); entry > 0; --entry) {
      Bytes data = randomInput(random, 6);
      const int ending = percent(random);
      if (ending < 75) {
        data = concat({data, {0x00, 0xFF, 0x2F, 0x00}});
      } else if (ending < 85) {
        data = concat({data, {0xFF, 0x2F}});
      }
      auto size = static_cast<std::uint32_t>(data.size());
      std::uint32_t resolution = 480;
      const int fault = percent(random);
      if (fault < 4) {
        size = 0;
      } else if (fault < 8) {
        resolution = 0;
      } else if (fault < 12) {
        ++id;
      } else if (fault < 15) {
        size += 1 + static_cast<std::uint32_t>(percent(random));
      }
      input = concat({input,
                      bigEndian(id, 2),
                      bigEndian(resolution, 2),
                      bigEndian(500000, 3),
                      {0x04, 0x02},
                      bigEndian(size, 4),
                      data});
      ++id;
    }
    if (percent(random) < 50) input = concat({input, randomInput(random, 8)});
  }
  return input;
}

struct Outcome {
  std::string lines;
  std::map<std::string, Bytes> files;
};

class ConvertDifferentialTest : public TempDirTest {
 protected:
  // Converts in.bin with convert (bufferSize > 0) or plainConvert (0), and
  // collects the lines and the files written, which it then removes.
  Outcome run(std::size_t bufferSize) {
    const std::filesystem::path out = dir_ / "out";
    std::filesystem::create_directory(out);
    CaptureStdout();
    File input(path("in.bin"), onDisk(bufferSize == 0 ? FileContext::kDefaultBufferSize : bufferSize));
    if (bufferSize == 0) {
      plainConvert(input, (out / "").string());
    } else {
      convert(input, (out / "").string());
    }
    Outcome outcome{GetCapturedStdout(), {}};
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      outcome.files[entry.path().filename().string()] = readBytes(entry.path().string());
    }
    for (const auto& file : outcome.files) std::filesystem::remove(out / file.first);
    return outcome;
  }

  // Compares the fast conversion at every buffer size up to 64, and at the
  // default, with the plain one. Shifting the input by up to 16 bytes moves
  // every pattern across every place a boundary of a buffer of up to 17 bytes
  // can fall; the larger sizes, unshifted, put an output's length field
  // (bytes 18 to 21) across and beside the end of its first buffer.
  void expectSame(const Bytes& body, const std::string& what) {
    for (std::size_t shift = 0; shift < 17; ++shift) {
      writeBytes(path("in.bin"), concat({Bytes(shift, 0x41), body}));
      const Outcome plain = run(0);
      const std::size_t largest = shift == 0 ? 64 : 17;
      for (std::size_t size = shift + 1; size <= largest + 1; ++size) {
        const std::size_t bufferSize = size == largest + 1 ? FileContext::kDefaultBufferSize : size;
        const Outcome fast = run(bufferSize);
        ASSERT_EQ(fast.lines, plain.lines) << what << ", shift " << shift << ", buffer size " << bufferSize;
        ASSERT_EQ(fast.files, plain.files) << what << ", shift " << shift << ", buffer size " << bufferSize;
      }
    }
  }
};

TEST_F(ConvertDifferentialTest, BulkPassingChangesNoOutputByteOrLine) {
  std::mt19937 random(6);
  for (int round = 0; round < 12; ++round) {
    // A signature up front, so that there is always something to copy.
    expectSame(concat({{'p', 'Q', 'E', 'S'}, randomInput(random)}), "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST_F(ConvertDifferentialTest, PacksComeOutTheSameWhereverTheBuffersBreak) {
  std::mt19937 random(25);
  for (int round = 0; round < 10; ++round) {
    expectSame(randomPacks(random), "packs, round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST_F(ConvertDifferentialTest, QuietRunsLongerThanTheBuffer) {
  // Long stretches that start no pattern, each ended by a pattern or fragment.
  const Bytes endings[] = {{'p', 'Q', 'E'}, {'p'},  {0x00, 0xFF, 0x2F, 0x00}, {0xFF, 0x51}, {0x00, 0xFF, 0x51},
                           {0x00},          {0xFF}, {'p', 'Q', 'E', 'S'}};
  for (std::size_t quiet : {0u, 1u, 17u, 40u}) {
    const Bytes stretch(quiet, 0x20);
    Bytes input = concat({{'p', 'Q', 'E', 'S'}, Bytes(12, 0x01)});
    for (const Bytes& ending : endings) input = concat({input, stretch, ending});
    expectSame(concat({input, stretch}), "quiet " + std::to_string(quiet));
    if (HasFatalFailure()) return;
  }
}

// The lines and files of a conversion of input, in memory, read through a
// buffer of the given size.
Outcome convertInMemory(const Bytes& input, std::size_t bufferSize) {
  MemoryStorage storage;
  storage.files()["in.bin"] = input;
  TestFiles files;
  CaptureStdout();
  File file("in.bin", files.contextFor(storage, bufferSize));
  convert(file, "out/");
  Outcome outcome{GetCapturedStdout(), {}};
  for (const auto& stored : storage.files()) {
    if (stored.first != "in.bin") outcome.files[stored.first] = stored.second;
  }
  return outcome;
}

TEST(RawImageDifferentialTest, AnImageConvertsAsTheStreamItHolds) {
  using raw::Kind;
  struct Layout {
    std::vector<Kind> kinds;
    bool subchannel;
  };
  const Layout layouts[] = {
      {{Kind::form1}, false},
      {{Kind::mode1}, false},
      {{Kind::form1, Kind::form2, Kind::audio, Kind::mode1, Kind::mode0}, false},
      {{Kind::form1}, true},
      {{Kind::mode1, Kind::form2, Kind::form1, Kind::audio}, true},
  };
  std::mt19937 random(18);
  std::uniform_int_distribution<std::size_t> anySize(1, 9000);
  for (int round = 0; round < 20; ++round) {
    Bytes stream = {'p', 'Q', 'E', 'S'};
    while (stream.size() < 6 * raw::kData) stream = concat({stream, randomInput(random)});
    const Layout& layout = layouts[round % std::size(layouts)];
    const Bytes image = raw::image(stream, layout.kinds, layout.subchannel);
    const Outcome expected = convertInMemory(raw::padded(stream), FileContext::kDefaultBufferSize);
    for (std::size_t bufferSize : {std::size_t{1}, std::size_t{13}, raw::kSector, std::size_t{2461}, anySize(random),
                                   FileContext::kDefaultBufferSize}) {
      const Outcome got = convertInMemory(image, bufferSize);
      ASSERT_EQ(got.lines, expected.lines) << "round " << round << ", buffer size " << bufferSize;
      ASSERT_EQ(got.files, expected.files) << "round " << round << ", buffer size " << bufferSize;
    }
  }
}

}  // namespace
