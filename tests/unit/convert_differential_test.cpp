// convert passes long stretches of bytes in bulk; here it must give exactly
// what a plain byte-at-a-time conversion gives, on random inputs dense with
// the three patterns and their fragments, at buffer sizes that cut every
// pattern, and an output's length field, at every place. A raw disc image
// of such an input must give what the input itself gives, wherever its
// sector and buffer edges fall.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "convert/convert.h"
#include "convert/matcher.h"
#include "text/path_parts.h"
#include "fileio/file.h"
#include "memory_storage.h"
#include "raw_image.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const unsigned char kSignature[4] = {'p', 'Q', 'E', 'S'};
const unsigned char kTempo[2] = {0xFF, 0x51};
const unsigned char kEndOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};
const unsigned char kTempoLength = 0x03;

// The conversion as plainly as it can be put: one byte per call, every byte
// through the matchers, every transfer straight to the stream (buffer size 1).
void plainConvert(File& input, const std::string& outDir) {
  Matcher signature(kSignature, 4), tempo(kTempo, 2), endOfTrack(kEndOfTrack, 4);
  input.open("rb");
  std::fputs("convert start ", stdout);
  input.console().putLine(input.name());
  unsigned char byte;
  do {
    if (!input.read(&byte, 1)) return;
  } while (!signature.match(byte));
  long long n = 0;
  bool more = true;
  while (more) {
    const std::string path = outputPath(outDir, input.name(), n++);
    FileContext unbuffered = input.context();
    unbuffered.bufferSize = 1;
    File output(path, unbuffered);
    output.open("wb");
    output.midStart(input);
    bool ended = false;
    for (;;) {
      if (!input.read(&byte, 1)) {
        more = false;
        break;
      }
      if (signature.match(byte)) break;
      if (ended) continue;
      output.write(&byte, 1);
      if (tempo.match(byte)) output.write(&kTempoLength, 1);
      if (endOfTrack.match(byte)) ended = true;
    }
    output.midEnd();
    output.close();
    input.console().putLine(path);
  }
}

// Random inputs built from the patterns, their fragments, near misses and
// quiet stretches long enough to span several buffers.
Bytes randomInput(std::mt19937& random) {
  const Bytes pieces[] = {
      {'p', 'Q', 'E', 'S'}, {'p'}, {'p', 'Q'}, {'p', 'Q', 'E'}, {'p', 'p', 'Q', 'E', 'S'},
      {0x00, 0xFF, 0x2F, 0x00}, {0x00}, {0x00, 0xFF}, {0x00, 0xFF, 0x2F}, {0x00, 0x00, 0xFF, 0x2F, 0x00},
      {0xFF, 0x51}, {0xFF}, {0xFF, 0xFF, 0x51}, {0x00, 0xFF, 0x51}, {0x51}, {0x2F}, {'Q'}, {'S'},
  };
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(pieces)) + 2);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> quietLength(0, 90);
  std::uniform_int_distribution<int> pieceCount(0, 120);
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

TEST_F(ConvertDifferentialTest, QuietRunsLongerThanTheBuffer) {
  // Long stretches that start no pattern, each ended by a pattern or fragment.
  const Bytes endings[] = {{'p', 'Q', 'E'}, {'p'}, {0x00, 0xFF, 0x2F, 0x00}, {0xFF, 0x51},
                           {0x00, 0xFF, 0x51}, {0x00}, {0xFF}, {'p', 'Q', 'E', 'S'}};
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
    for (std::size_t bufferSize : {std::size_t{1}, std::size_t{13}, raw::kSector, std::size_t{2461},
                                   anySize(random), FileContext::kDefaultBufferSize}) {
      const Outcome got = convertInMemory(image, bufferSize);
      ASSERT_EQ(got.lines, expected.lines) << "round " << round << ", buffer size " << bufferSize;
      ASSERT_EQ(got.files, expected.files) << "round " << round << ", buffer size " << bufferSize;
    }
  }
}

}  // namespace
