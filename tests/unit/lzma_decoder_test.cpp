// The LZMA decoder on streams the real liblzma encodes, with and without an
// end marker, across its presets and the kinds of content CD images hold;
// then damaged and cut-short streams, which fail without reading or writing
// outside their buffers (exactly sized, so that the sanitizers see a step
// past either). A fixture that liblzma wrote runs where the library is not
// built for (the Windows and big-endian builds).
#include "codec/lzma_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#if VANTOR_HAVE_LIBLZMA
#include <lzma.h>
#endif

namespace {

using Bytes = std::vector<unsigned char>;
using codec::LzmaDecoder;

// Words and line ends, as text and programs' strings hold them.
Bytes textLike(std::size_t n, std::uint32_t seed) {
  static const char* const words[] = {"the",  "sequence", "track",  "of",    "a",     "disc",  "image",
                                      "and",  "tempo",    "note",   "event", "CD",    "frame", "sector",
                                      "data", "program",  "return", "if",    "while", "0x7F",  "{"};
  std::mt19937 rng(seed);
  Bytes bytes;
  while (bytes.size() < n) {
    const std::string word = words[rng() % (sizeof words / sizeof *words)];
    bytes.insert(bytes.end(), word.begin(), word.end());
    bytes.push_back(rng() % 9 == 0 ? '\n' : ' ');
  }
  bytes.resize(n);
  return bytes;
}

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

// Decodes into a buffer of exactly outSize bytes from a copy of exactly the
// stream's size.
bool decodes(LzmaDecoder& decoder, const Bytes& stream, std::size_t outSize, Bytes* out = nullptr) {
  const std::unique_ptr<unsigned char[]> in(new unsigned char[stream.size() + !stream.size()]);
  std::copy(stream.begin(), stream.end(), in.get());
  const std::unique_ptr<unsigned char[]> decoded(new unsigned char[outSize + !outSize]);
  const bool ok = decoder.decode(in.get(), stream.size(), decoded.get(), outSize);
  if (out) out->assign(decoded.get(), decoded.get() + outSize);
  return ok;
}

// What the fixture holds: 2,352 bytes of text with a run of zeros, a copy
// from far back and a rep match among them.
Bytes fixturePlain() {
  Bytes plain = textLike(2352, 29);
  std::fill(plain.begin() + 700, plain.begin() + 900, 0);
  std::copy(plain.begin() + 40, plain.begin() + 340, plain.begin() + 2000);
  return plain;
}

// fixturePlain() as liblzma's raw LZMA1 encoder writes it at preset 6, lc 3,
// lp 0, pb 2: without an end marker (as a CD image's hunks are), and with one
// (the library's plain LZMA1 filter), which changes only the last bytes. A
// test below checks that the library still writes them.
const unsigned char kFixtureStart[] = {
    0x00, 0x3A, 0x19, 0x49, 0xFE, 0xF0, 0x0D, 0x3B, 0x5E, 0x2B, 0x5C, 0x8C, 0xC1, 0x8F, 0x66, 0x8E, 0xF1, 0xB5, 0x52,
    0x28, 0x12, 0xFB, 0xD9, 0xCE, 0xBF, 0x2D, 0x73, 0xFE, 0xFB, 0xBF, 0x9C, 0xC1, 0x5D, 0x0F, 0x08, 0x90, 0xB5, 0xA1,
    0xF2, 0xE9, 0x13, 0x23, 0x5A, 0x1F, 0x7E, 0x5C, 0x32, 0x4A, 0x56, 0xFF, 0xD1, 0x52, 0x82, 0xA3, 0xDC, 0x01, 0xAF,
    0xBF, 0x7B, 0x29, 0x68, 0xBE, 0xE7, 0x0E, 0x3E, 0x2A, 0xBE, 0x0A, 0x61, 0x4F, 0xE5, 0x7A, 0x55, 0x35, 0x0D, 0xB9,
    0x38, 0x39, 0x0A, 0xC6, 0x39, 0xF8, 0xDF, 0xC9, 0xFE, 0x10, 0xB9, 0x2E, 0xC6, 0xA8, 0xD4, 0x62, 0x9B, 0x83, 0xEF,
    0x9D, 0x57, 0x21, 0x43, 0xE1, 0x39, 0xF2, 0x90, 0x5D, 0x67, 0x49, 0x42, 0x6B, 0x3A, 0x0B, 0x1F, 0x16, 0x22, 0x70,
    0xC3, 0x65, 0x3F, 0x65, 0x6E, 0x10, 0x14, 0x11, 0xF7, 0x61, 0xD3, 0x95, 0xC5, 0x47, 0x88, 0x25, 0x33, 0x55, 0xC3,
    0xF6, 0x25, 0x3F, 0x1E, 0x0B, 0x60, 0xC2, 0x5D, 0x45, 0x89, 0x58, 0x48, 0x98, 0x99, 0xDB, 0x2D, 0x9C, 0x20, 0x74,
    0x2B, 0x32, 0x92, 0xA9, 0xCF, 0x13, 0xBF, 0x07, 0xEF, 0x79, 0x5D, 0x37, 0x39, 0x3B, 0xF7, 0x4D, 0x6E, 0x92, 0x52,
    0xEE, 0xB2, 0xDB, 0xF4, 0xBD, 0x14, 0x72, 0xB9, 0x4E, 0xA7, 0xD2, 0x6C, 0xD2, 0xF9, 0x96, 0x99, 0x26, 0xB8, 0x9C,
    0xF8, 0x27, 0x02, 0x80, 0x5F, 0x04, 0xCD, 0xB4, 0x97, 0xF8, 0xAC, 0x21, 0xF4, 0xDA, 0x4B, 0x3B, 0x0A, 0xD3, 0x0F,
    0x59, 0x5A, 0x5A, 0x2D, 0x48, 0x2F, 0xD9, 0x32, 0xEC, 0x8C, 0x45, 0xD1, 0xB0, 0x31, 0xA2, 0x0D, 0x70, 0xAE, 0x9E,
    0xE1, 0xFE, 0x9E, 0x8C, 0x69, 0x24, 0x59, 0x5F, 0xF6, 0x7A, 0xEE, 0x74, 0x3E, 0x7D, 0xEC, 0x4D, 0x2F, 0x4C, 0x64,
    0xD4, 0x10, 0xC5, 0x16, 0x16, 0x6C, 0xC4, 0x7B, 0x5F, 0x80, 0xA3, 0xA8, 0x5C, 0x8B, 0x09, 0xB4, 0x83, 0x71, 0xC6,
    0x58, 0x07, 0x10, 0x3E, 0xA2, 0x12, 0x3F, 0x8A, 0x28, 0x40, 0xFF, 0xF2, 0x1C, 0xB1, 0x2F, 0xA1, 0x70, 0xD0, 0xCA,
    0x84, 0x79, 0x3C, 0x85, 0xA6, 0x9A, 0xAC, 0x66, 0x71, 0xB8, 0xCF, 0x6D, 0xEB, 0x6C, 0x0B, 0xC1, 0x7F, 0x1E, 0xEE,
    0x5F, 0xA7, 0x9F, 0x66, 0x74, 0xE6, 0x7A, 0xC1, 0x92, 0x85, 0xA7, 0x00, 0x57, 0xA5, 0xC2, 0x6E, 0x87, 0xAC, 0x78,
    0xFF, 0xFD, 0x42, 0xF7, 0x0A, 0xC7, 0x45, 0x7B, 0x83, 0xBE, 0xFB, 0x05, 0xA3, 0x2B, 0xF3, 0x20, 0xF6, 0xDE, 0x99,
    0x6E, 0x5A, 0x3E, 0xAE, 0xB5, 0x83, 0xBD, 0x17, 0xE3, 0xF7, 0xEC, 0xC5, 0x2E, 0xF3, 0xA5, 0x2B, 0xE0, 0x9D, 0xFC,
    0x0A, 0xD9, 0xBE, 0x23, 0x04, 0x5F, 0x5E, 0xFD, 0x95, 0x3C, 0xDC, 0xA7, 0x42, 0xC5, 0xCC, 0x90, 0x47, 0xF2, 0xEE,
    0x80, 0xF0, 0xB2, 0xD7, 0x5E, 0xB2, 0xDC, 0xFA, 0x28, 0x13, 0xDE, 0xFA, 0x5C, 0x31, 0xAA, 0x30, 0x38, 0x73, 0x2C,
    0x45, 0x4C, 0xE3, 0xAE, 0x6F, 0x43, 0xFE, 0x28, 0x18, 0x22, 0x52, 0x53, 0xEC, 0x4A, 0x12, 0x07, 0x08, 0x65, 0x9A,
    0xEE, 0x0B, 0x16, 0xA3, 0xD9, 0x97, 0xFC, 0xFB, 0x42, 0xDB, 0x94, 0x22, 0x65, 0x0F, 0xD1, 0x68, 0x30, 0x9F, 0xE2,
    0x5D, 0x3D, 0x7B, 0xDC, 0xF3, 0x96, 0xAA, 0xE5, 0x74, 0x8E, 0x21, 0xEE, 0xB3, 0x43, 0x87, 0x96, 0xD5, 0x87, 0x20,
    0xA4, 0xAC, 0x86, 0xB4, 0x22, 0x56, 0x47, 0x1C, 0x3C, 0x68, 0x44, 0x92, 0x5A, 0xCF, 0x70, 0xC8, 0xE5, 0x67, 0x45,
    0x7E, 0x34, 0x1D, 0xDE, 0xCD, 0xB1, 0xCF, 0xBD, 0xA4, 0x98, 0x66, 0x54, 0x4D, 0xD0, 0xEF, 0xC6, 0x7A, 0x97, 0x71,
    0xF0, 0x60, 0xD7, 0x97, 0xF7, 0xDA, 0x32, 0x72, 0x41, 0xEB, 0x72, 0x68, 0x27, 0x29, 0x83, 0xD1, 0x2A, 0x7A, 0x79,
    0xCE, 0x7D, 0xB0, 0x9C, 0x12, 0xCD, 0x4B, 0x5E, 0x2E, 0x0C, 0x78, 0x81, 0xC9, 0x8A, 0xAC, 0xBE, 0x32, 0xF1, 0xB5,
    0x98, 0x8F, 0xD2, 0x58, 0x0F, 0x09, 0x87, 0xAD, 0x04, 0xA0, 0xE5, 0xEA, 0x3E, 0x2C, 0x6F, 0x50, 0xC8, 0x1B, 0x50,
    0x4E, 0x7D, 0xE1, 0x8A, 0x02, 0x8B, 0x42, 0xB4, 0xEB, 0x01, 0x8A, 0x04, 0x6E, 0xD5, 0xB1, 0xEC, 0xA3, 0x0B, 0x50,
    0xC9, 0xEB, 0xFE, 0x91, 0x10, 0xE0, 0x9A, 0x3C, 0x1F, 0x49, 0x8E, 0x2F, 0xA6, 0x74, 0xB1, 0xB8, 0x9C,
};
const unsigned char kTailWithoutMarker[] = {0x79, 0x00, 0x1D, 0x14};
const unsigned char kTailWithMarker[] = {0x7A, 0x97, 0x14, 0xC5, 0x2F, 0xFE, 0x1E, 0xF0, 0xF4};

Bytes fixture(bool endMarker) {
  const unsigned char* tail = endMarker ? kTailWithMarker : kTailWithoutMarker;
  const std::size_t tailSize = endMarker ? sizeof kTailWithMarker : sizeof kTailWithoutMarker;
  Bytes stream(sizeof kFixtureStart + tailSize);
  std::copy(std::begin(kFixtureStart), std::end(kFixtureStart), stream.begin());
  std::copy(tail, tail + tailSize, stream.begin() + sizeof kFixtureStart);
  return stream;
}

TEST(LzmaDecoder, DecodesTheFixtureWithAndWithoutAnEndMarker) {
  LzmaDecoder decoder;
  for (bool endMarker : {false, true}) {
    Bytes out;
    EXPECT_TRUE(decodes(decoder, fixture(endMarker), 2352, &out)) << "end marker " << endMarker;
    EXPECT_EQ(out, fixturePlain()) << "end marker " << endMarker;
  }
}

TEST(LzmaDecoder, FailsForEveryCutOfTheFixture) {
  LzmaDecoder decoder;
  for (bool endMarker : {false, true}) {
    const Bytes whole = fixture(endMarker);
    for (std::size_t n = 0; n < whole.size(); ++n) {
      EXPECT_FALSE(decodes(decoder, Bytes(whole.begin(), whole.begin() + n), 2352))
          << n << " of " << whole.size() << " bytes, end marker " << endMarker;
    }
  }
}

// A byte more, a byte less, or a byte after the stream is no stream of that
// size.
TEST(LzmaDecoder, FailsForAnotherSizeOrBytesAfterTheStream) {
  LzmaDecoder decoder;
  for (bool endMarker : {false, true}) {
    Bytes stream = fixture(endMarker);
    EXPECT_FALSE(decodes(decoder, stream, 2351)) << endMarker;
    EXPECT_FALSE(decodes(decoder, stream, 2353)) << endMarker;
    EXPECT_FALSE(decodes(decoder, stream, 0)) << endMarker;
    stream.push_back(0);
    EXPECT_FALSE(decodes(decoder, stream, 2352)) << endMarker;
  }
}

// Every bit of the fixture flipped in turn: a clean failure, or a success
// that wrote the whole buffer (what it holds is checked against liblzma
// below). The first byte must be 0 and the next four must not be all FF.
TEST(LzmaDecoder, EveryFlippedBitFailsCleanly) {
  LzmaDecoder decoder;
  const Bytes whole = fixture(false);
  std::size_t failed = 0;
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes damaged = whole;
      damaged[at] ^= static_cast<unsigned char>(1 << bit);
      Bytes out;
      if (!decodes(decoder, damaged, 2352, &out)) {
        ++failed;
      } else {
        EXPECT_NE(at, 0u) << "the first byte holds nothing and must be 0";
      }
    }
  }
  // Most damage shows: the output would be far shorter or longer.
  EXPECT_GT(failed, whole.size() * 8 * 9 / 10);
  EXPECT_FALSE(decodes(decoder, Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}, 1));
}

// A stream with nothing, and streams whose models go wrong: a rep match or a
// match before any byte was written.
TEST(LzmaDecoder, RefusesShortAndImpossibleStreams) {
  LzmaDecoder decoder;
  EXPECT_FALSE(decodes(decoder, {}, 0));
  EXPECT_FALSE(decodes(decoder, {0, 0, 0, 0}, 0));
  EXPECT_TRUE(decodes(decoder, {0, 0, 0, 0, 0}, 0));
  // A code of all ones starts with a match, which nothing can precede.
  EXPECT_FALSE(decodes(decoder, {0, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}, 16));
  // Random streams decode to something or fail; none steps outside.
  for (std::uint32_t seed = 0; seed < 200; ++seed) {
    Bytes stream = randomBytes(seed % 64 + 5, seed);
    stream[0] = 0;
    decodes(decoder, stream, seed * 37 % 5000);
  }
}

TEST(LzmaDecoder, RefusesPropertiesOutOfRange) {
  EXPECT_THROW(LzmaDecoder(9, 0, 2), std::invalid_argument);
  EXPECT_THROW(LzmaDecoder(3, 5, 2), std::invalid_argument);
  EXPECT_THROW(LzmaDecoder(3, 0, 5), std::invalid_argument);
  EXPECT_THROW(LzmaDecoder(3, 40, 2), std::invalid_argument);
  EXPECT_NO_THROW(LzmaDecoder(8, 4, 4));
}

#if VANTOR_HAVE_LIBLZMA

constexpr std::size_t kHunkSize = 8 * 2352;

// Runs of literals, copies from a few distances used again and again (the
// encoder's repeated distances), copies from far back, runs of one byte, and
// copies longer than the longest match.
Bytes repetitive(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes;
  const std::size_t recent[] = {1, 4, 37, 300, 2352, 4096};
  while (bytes.size() < n) {
    const unsigned kind = rng() % 5;
    if (kind == 0 || bytes.size() < 16) {
      for (unsigned i = rng() % 24 + 1; i > 0; --i) bytes.push_back(static_cast<unsigned char>(rng()));
    } else if (kind == 4) {
      bytes.insert(bytes.end(), rng() % 700 + 1, static_cast<unsigned char>(rng()));
    } else {
      std::size_t distance = kind == 3 ? rng() % bytes.size() + 1 : recent[rng() % 6];
      if (distance > bytes.size()) distance = bytes.size();
      const std::size_t length = rng() % 4 == 0 ? rng() % 900 + 2 : rng() % 20 + 2;
      for (std::size_t i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - distance]);
    }
  }
  bytes.resize(n);
  return bytes;
}

struct Encoding {
  std::uint32_t preset;
  bool endMarker;
  unsigned lc = 3, lp = 0, pb = 2;
};

std::string describe(const Encoding& e) {
  return "preset " + std::to_string(e.preset & LZMA_PRESET_LEVEL_MASK) + ((e.preset & LZMA_PRESET_EXTREME) ? "e" : "") +
         (e.endMarker ? ", end marker" : ", no end marker") + ", lc " + std::to_string(e.lc) + " lp " +
         std::to_string(e.lp) + " pb " + std::to_string(e.pb);
}

lzma_options_lzma optionsFor(const Encoding& e) {
  lzma_options_lzma options{};
  EXPECT_FALSE(lzma_lzma_preset(&options, e.preset));
  options.dict_size = 1u << 21;  // the presets' largest take too much memory to encode
  options.lc = e.lc;
  options.lp = e.lp;
  options.pb = e.pb;
  return options;
}

// The library's raw LZMA1 stream of plain. Its plain LZMA1 filter always
// ends the stream with a marker; the extended one without the flag leaves it
// out.
Bytes encode(const Bytes& plain, const Encoding& e) {
  lzma_options_lzma options = optionsFor(e);
  const lzma_filter filters[] = {{e.endMarker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                                 {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
  Bytes out(plain.size() + plain.size() / 8 + 4096);
  stream.next_in = plain.data();
  stream.avail_in = plain.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END) << describe(e);
  out.resize(stream.total_out);
  lzma_end(&stream);
  return out;
}

// What the library makes of a stream of outSize bytes that may end with a
// marker; false where it finds it damaged or cut short.
bool libraryDecodes(const Bytes& in, std::size_t outSize, Bytes& out) {
  lzma_options_lzma options{};
  options.dict_size = 4096;
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(options, outSize);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_decoder(&stream, filters), LZMA_OK);
  out.assign(outSize, 0);
  stream.next_in = in.data();
  stream.avail_in = in.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
  const bool ok = ret == LZMA_STREAM_END && stream.avail_in == 0 && stream.total_out == outSize;
  lzma_end(&stream);
  return ok;
}

std::string asArray(const Bytes& bytes) {
  std::string s;
  char item[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(item, sizeof item, "0x%02X,", bytes[i]);
    s += item;
    s += (i % 16 == 15) ? '\n' : ' ';
  }
  return s;
}

TEST(LzmaDecoderAgainstLiblzma, TheFixtureIsWhatTheLibraryWrites) {
  for (bool endMarker : {false, true}) {
    const Bytes written = encode(fixturePlain(), {6, endMarker});
    EXPECT_EQ(written, fixture(endMarker)) << "end marker " << endMarker << "; the library now writes:\n"
                                           << asArray(written);
  }
}

struct Content {
  const char* name;
  Bytes (*make)(std::size_t, std::uint32_t);
};

Bytes zeros(std::size_t n, std::uint32_t) { return Bytes(n, 0); }

// Hunks of CD frames: text, a sector's pattern of zeros and ones, then the
// same data again one hunk later, as a disc repeats itself.
Bytes discLike(std::size_t n, std::uint32_t seed) {
  Bytes bytes = textLike(n, seed);
  for (std::size_t at = 0; at + 2352 <= n; at += 2352) {
    std::fill(bytes.begin() + at, bytes.begin() + at + 12, 0xFF);
    bytes[at] = bytes[at + 11] = 0;
    std::fill(bytes.begin() + at + 2048, bytes.begin() + at + 2352, 0);
  }
  for (std::size_t at = kHunkSize; at < n; ++at) {
    if ((at / kHunkSize) % 2 == 0) bytes[at] = bytes[at - kHunkSize];
  }
  return bytes;
}

const Content kContents[] = {
    {"text", textLike}, {"random", randomBytes}, {"zeros", zeros}, {"repetitive", repetitive}, {"disc", discLike},
};

TEST(LzmaDecoderAgainstLiblzma, DecodesWhatTheLibraryEncodes) {
  // The largest size holds distances far beyond a hunk's.
  constexpr std::size_t kLarge = 600000;
  const std::size_t sizes[] = {0, 1, 2, 3, 100, kHunkSize, 5 * kHunkSize + 17, kLarge};
  const Encoding encodings[] = {
      {6, false}, {0, true}, {6, true}, {0, false}, {1, false}, {3, false}, {6 | LZMA_PRESET_EXTREME, false},
      {9, false}};
  LzmaDecoder decoder;  // one for every stream, as a worker keeps one
  std::uint32_t seed = 1;
  for (const Content& content : kContents) {
    for (std::size_t size : sizes) {
      const Bytes plain = content.make(size, seed++);
      for (const Encoding& e : encodings) {
        if (size == kLarge && &e - encodings > 1) break;  // slow to encode, above all under an emulator
        const Bytes stream = encode(plain, e);
        Bytes out;
        EXPECT_TRUE(decodes(decoder, stream, size, &out)) << content.name << " " << size << ", " << describe(e);
        EXPECT_TRUE(out == plain) << content.name << " " << size << ", " << describe(e);
      }
    }
  }
}

TEST(LzmaDecoderAgainstLiblzma, DecodesOtherProperties) {
  const unsigned properties[][3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 4}, {1, 3, 1}, {2, 2, 4}, {3, 1, 3}};
  for (const auto& p : properties) {
    LzmaDecoder decoder(p[0], p[1], p[2]);
    for (const Content& content : kContents) {
      for (bool endMarker : {false, true}) {
        const Encoding e{6, endMarker, p[0], p[1], p[2]};
        const Bytes plain = content.make(3 * kHunkSize + 5, p[0] * 16 + p[1] * 4 + p[2]);
        Bytes out;
        EXPECT_TRUE(decodes(decoder, encode(plain, e), plain.size(), &out)) << content.name << ", " << describe(e);
        EXPECT_TRUE(out == plain) << content.name << ", " << describe(e);
      }
    }
  }
}

// Damage anywhere in a hunk's stream: where the decoder takes the stream, it
// decoded what the library decodes from it.
TEST(LzmaDecoderAgainstLiblzma, DamagedStreamsFailOrDecodeAsTheLibraryDoes) {
  LzmaDecoder decoder;
  std::mt19937 rng(5);
  for (const Content& content : kContents) {
    for (bool endMarker : {false, true}) {
      const Bytes plain = content.make(kHunkSize, 77);
      const Bytes whole = encode(plain, {6, endMarker});
      for (int round = 0; round < 300; ++round) {
        Bytes damaged = whole;
        for (unsigned flips = rng() % 3 + 1; flips > 0; --flips) {
          damaged[rng() % damaged.size()] ^= static_cast<unsigned char>(rng() % 255 + 1);
        }
        Bytes ours;
        Bytes theirs;
        if (decodes(decoder, damaged, plain.size(), &ours)) {
          EXPECT_TRUE(libraryDecodes(damaged, plain.size(), theirs)) << content.name << " round " << round;
          EXPECT_TRUE(ours == theirs) << content.name << " round " << round;
        }
      }
      // Every cut of a stream of this size fails.
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(rng() % whole.size()));
      EXPECT_FALSE(decodes(decoder, cut, plain.size())) << content.name << " cut to " << cut.size();
    }
  }
}

TEST(LzmaDecoderAgainstLiblzma, EveryFlipOfTheFixtureTheDecoderTakesTheLibraryTakesAlike) {
  LzmaDecoder decoder;
  const Bytes whole = fixture(false);
  for (std::size_t at = 1; at < whole.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes damaged = whole;
      damaged[at] ^= static_cast<unsigned char>(1 << bit);
      Bytes ours;
      Bytes theirs;
      if (decodes(decoder, damaged, 2352, &ours)) {
        EXPECT_TRUE(libraryDecodes(damaged, 2352, theirs)) << "byte " << at << " bit " << bit;
        EXPECT_TRUE(ours == theirs) << "byte " << at << " bit " << bit;
      }
    }
  }
}

#else

TEST(LzmaDecoderAgainstLiblzma, LeftOut) {
  GTEST_SKIP() << "built without liblzma (liblzma-dev for this build's processor): only the fixture is decoded";
}

#endif

}  // namespace
