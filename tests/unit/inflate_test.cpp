// The zlib wrapper against streams that zlib's own deflate makes here: the
// one-shot inflate of a known size (round trips, the input it takes, sizes
// one off, every cut and hand-made damage), the streaming Inflater in every
// framing fed in pieces of every size (gzip members one after another,
// damage and cuts), and CRC-32's running value.
#include "codec/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using codec::Inflater;
using Framing = Inflater::Framing;
using Status = Inflater::Status;

Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

// Words from a small vocabulary: compressible, with matches near and far.
Bytes textLike(std::size_t n, unsigned seed) {
  static const char* const kWords[] = {"pQES ", "track ", "sector ", "\xFF\x51 ", "hunk ", "\n", "00 FF 2F 00 "};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < n) {
    const std::string word = kWords[random() % (sizeof kWords / sizeof *kWords)];
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  bytes.resize(n);
  return bytes;
}

int windowBitsOf(Framing framing) {
  switch (framing) {
    case Framing::raw: return -MAX_WBITS;
    case Framing::zlib: return MAX_WBITS;
    case Framing::gzip: break;
  }
  return MAX_WBITS + 16;
}

// How zlib's deflate is asked to make a stream: level and strategy, and
// whether to flush (an empty stored block) halfway.
struct Making {
  const char* name;
  int level;
  int strategy;
  bool flushHalfway;
};

const Making kMakings[] = {
    {"stored", 0, Z_DEFAULT_STRATEGY, false}, {"fastest", 1, Z_DEFAULT_STRATEGY, false},
    {"best", 9, Z_DEFAULT_STRATEGY, false},   {"fixed codes", 6, Z_FIXED, false},
    {"no matches", 6, Z_HUFFMAN_ONLY, false}, {"flushed halfway", 6, Z_DEFAULT_STRATEGY, true},
};

Bytes deflated(const Bytes& data, Framing framing, const Making& making = kMakings[2]) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, making.level, Z_DEFLATED, windowBitsOf(framing), 8, making.strategy), Z_OK);
  Bytes out(deflateBound(&stream, data.size()) + 64);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const std::size_t half = making.flushHalfway ? data.size() / 2 : data.size();
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(half);
  EXPECT_EQ(deflate(&stream, making.flushHalfway ? Z_SYNC_FLUSH : Z_NO_FLUSH), Z_OK);
  stream.avail_in = static_cast<uInt>(data.size() - half);
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct Content {
  const char* name;
  Bytes bytes;
};

std::vector<Content> contents() {
  Bytes farRepeat = randomBytes(30000, 7);
  const Bytes again = farRepeat;
  farRepeat.insert(farRepeat.end(), again.begin(), again.end());  // matches 30,000 bytes back
  return {
      {"empty", {}},
      {"one byte", {0x42}},
      {"a hunk of text", textLike(8 * 2448, 1)},
      {"random bytes", randomBytes(70000, 2)},
      {"a far repeat", farRepeat},
      {"zeros", Bytes(300000, 0)},
  };
}

TEST(InflateRawExactly, GivesBackWhatDeflateWasGivenAndTheInputItTook) {
  for (const Content& content : contents()) {
    for (const Making& making : kMakings) {
      const Bytes stream = deflated(content.bytes, Framing::raw, making);
      // Another stream follows, as a hunk's subcode follows its sectors.
      Bytes input = stream;
      const Bytes next = deflated(textLike(100, 3), Framing::raw);
      input.insert(input.end(), next.begin(), next.end());
      Bytes out(content.bytes.size());
      const auto used = codec::inflateRawExactly(input.data(), input.size(), out.data(), out.size());
      const std::string what = std::string(content.name) + ", " + making.name;
      ASSERT_TRUE(used) << what;
      EXPECT_EQ(*used, stream.size()) << what;
      EXPECT_EQ(out, content.bytes) << what;
    }
  }
}

TEST(InflateRawExactly, FailsAStreamOfAnyOtherSize) {
  for (const Content& content : contents()) {
    const Bytes stream = deflated(content.bytes, Framing::raw);
    const std::size_t size = content.bytes.size();
    for (const std::size_t wrong : {size + 1, size + 1000, size ? size - 1 : 0, size / 2, std::size_t{0}}) {
      if (wrong == size) continue;
      Bytes out(wrong + 1, 0xEE);  // one byte beyond, which must stay as it is
      EXPECT_FALSE(codec::inflateRawExactly(stream.data(), stream.size(), out.data(), wrong))
          << content.name << " into " << wrong << " bytes";
      EXPECT_EQ(out[wrong], 0xEE) << content.name << " into " << wrong << " bytes";
    }
  }
}

TEST(InflateRawExactly, TakesAnEmptyStreamIntoNoRoom) {
  const Bytes stream = deflated({}, Framing::raw);
  EXPECT_EQ(codec::inflateRawExactly(stream.data(), stream.size(), nullptr, 0), stream.size());
  EXPECT_FALSE(codec::inflateRawExactly(nullptr, 0, nullptr, 0));
}

TEST(InflateRawExactly, FailsEveryCutOfAStream) {
  const Bytes data = textLike(3000, 4);
  for (const Making& making : kMakings) {
    const Bytes stream = deflated(data, Framing::raw, making);
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
      const Bytes head(stream.begin(), stream.begin() + cut);  // exactly as long, so a read past it shows
      Bytes out(data.size());
      EXPECT_FALSE(codec::inflateRawExactly(head.data(), head.size(), out.data(), out.size()))
          << making.name << ", cut at " << cut << " of " << stream.size();
    }
  }
}

// Hand-made raw streams that no deflate writes, and what zlib calls each.
struct Damage {
  const char* name;
  Bytes stream;
  std::size_t size;
  const char* reason;
};

TEST(Inflater, NamesTheDamageOfAStream) {
  const Damage damages[] = {
      // The last block, of the reserved type 3.
      {"reserved block type", {0x07, 0x00}, 1, "invalid block type"},
      // A stored block whose length's complement does not match.
      {"stored length's complement wrong",
       {0x01, 0x05, 0x00, 0xFA, 0xFE, 1, 2, 3, 4, 5},
       5,
       "invalid stored block lengths"},
      // Fixed codes: a copy of 3 bytes from 1 back with nothing before it.
      {"distance before the start", {0x03, 0x02, 0x00}, 3, "invalid distance too far back"},
  };
  for (const Damage& damage : damages) {
    Bytes out(damage.size + 16);
    Inflater inflater(Framing::raw);
    EXPECT_FALSE(inflater.inflateExactly(damage.stream.data(), damage.stream.size(), out.data(), damage.size))
        << damage.name;
    EXPECT_STREQ(inflater.reason(), damage.reason) << damage.name;

    inflater.reset();
    const Inflater::Step step = inflater.inflate(damage.stream.data(), damage.stream.size(), out.data(), out.size());
    EXPECT_EQ(step.status, Status::damaged) << damage.name;
    EXPECT_STREQ(inflater.reason(), damage.reason) << damage.name;
    // It stays damaged.
    EXPECT_EQ(inflater.inflate(damage.stream.data(), damage.stream.size(), out.data(), out.size()).status,
              Status::damaged);
  }
}

TEST(Inflater, KeepsWithinItsBuffersWhateverByteIsFlipped) {
  const Bytes data = textLike(2000, 5);
  for (const Framing framing : {Framing::raw, Framing::zlib, Framing::gzip}) {
    const Bytes stream = deflated(data, framing);
    for (std::size_t at = 0; at < stream.size(); ++at) {
      // No check covers a gzip header's time, extra flags and system.
      if (framing == Framing::gzip && at >= 4 && at < 10) continue;
      Bytes damaged = stream;
      damaged[at] ^= 0x5A;
      Bytes out(data.size());
      Inflater inflater(framing);
      const auto used = inflater.inflateExactly(damaged.data(), damaged.size(), out.data(), out.size());
      // zlib and gzip check the whole stream; raw deflate has no check of its own.
      if (framing != Framing::raw) {
        EXPECT_FALSE(used) << "flipped at " << at;
      }
    }
  }
}

// Everything a stream inflates to, fed in pieces of inPiece bytes and given
// room of outPiece bytes at a time; the last step's status and the input
// used up to the stream's end.
struct Inflated {
  Bytes bytes;
  Status status = Status::going;
  std::size_t used = 0;
};

Inflated inflatedInPieces(Inflater& inflater, const Bytes& input, std::size_t inPiece, std::size_t outPiece) {
  Inflated result;
  Bytes room(outPiece);
  std::size_t at = 0;
  for (;;) {
    const std::size_t n = std::min(inPiece, input.size() - at);
    const Inflater::Step step = inflater.inflate(input.data() + at, n, room.data(), room.size());
    EXPECT_LE(step.used, n);
    EXPECT_LE(step.written, room.size());
    result.bytes.insert(result.bytes.end(), room.begin(), room.begin() + step.written);
    at += step.used;
    result.status = step.status;
    // Cut short: the input is used up and the room was not filled.
    if (step.status != Status::going || (at == input.size() && step.written < room.size())) break;
  }
  result.used = at;
  return result;
}

TEST(Inflater, InflatesEachFramingFedInPiecesOfEverySize) {
  const Bytes data = textLike(100000, 6);
  for (const Framing framing : {Framing::raw, Framing::zlib, Framing::gzip}) {
    Bytes input = deflated(data, framing);
    const std::size_t streamSize = input.size();
    input.insert(input.end(), {'n', 'e', 'x', 't'});  // what follows the stream is left
    for (const std::size_t inPiece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, input.size()}) {
      for (const std::size_t outPiece : {std::size_t{1}, std::size_t{3}, std::size_t{65536}, data.size()}) {
        if (inPiece == 1 && outPiece == 1 && framing != Framing::raw) continue;  // slow, and raw shows it
        Inflater inflater(framing);
        const Inflated got = inflatedInPieces(inflater, input, inPiece, outPiece);
        const std::string what = "framing " + std::to_string(static_cast<int>(framing)) + ", pieces of " +
                                 std::to_string(inPiece) + ", room of " + std::to_string(outPiece);
        EXPECT_EQ(got.status, Status::ended) << what;
        EXPECT_EQ(got.used, streamSize) << what;
        EXPECT_TRUE(got.bytes == data) << what;
        // Once ended it takes nothing more.
        unsigned char byte;
        const Inflater::Step after = inflater.inflate(input.data() + got.used, 4, &byte, 1);
        EXPECT_EQ(after.status, Status::ended) << what;
        EXPECT_EQ(after.used + after.written, 0u) << what;
      }
    }
  }
}

TEST(Inflater, ReadsGzipMembersOneAfterAnotherAfterEachReset) {
  const Bytes parts[] = {textLike(5000, 8), {}, randomBytes(3000, 9), textLike(70000, 10)};
  Bytes input;
  Bytes whole;
  for (const Bytes& part : parts) {
    const Bytes member = deflated(part, Framing::gzip);
    input.insert(input.end(), member.begin(), member.end());
    whole.insert(whole.end(), part.begin(), part.end());
  }
  for (const std::size_t inPiece : {std::size_t{5}, std::size_t{1000}, input.size()}) {
    Inflater inflater(Framing::gzip);
    Bytes got;
    std::size_t at = 0;
    int members = 0;
    while (at < input.size()) {
      const Bytes rest(input.begin() + at, input.end());
      const Inflated member = inflatedInPieces(inflater, rest, inPiece, 4096);
      ASSERT_EQ(member.status, Status::ended) << "member " << members;
      got.insert(got.end(), member.bytes.begin(), member.bytes.end());
      at += member.used;
      ++members;
      inflater.reset();
    }
    EXPECT_EQ(members, 4);
    EXPECT_TRUE(got == whole) << "pieces of " << inPiece;
  }
}

// A gzip member with every optional header field, made by hand around a raw
// deflate body: the header's own CRC-16, an extra field, name and comment.
Bytes gzipWithEveryHeaderField(const Bytes& data) {
  Bytes member = {0x1F, 0x8B, 8, 0x1E, 0, 0, 0, 0, 0, 3, 4, 0, 'v', 't', 'n', 'a'};
  for (const char* text : {"game.bin", "a comment"}) member.insert(member.end(), text, text + std::strlen(text) + 1);
  const uLong headerCrc = crc32(0, member.data(), static_cast<uInt>(member.size()));
  member.push_back(static_cast<unsigned char>(headerCrc));
  member.push_back(static_cast<unsigned char>(headerCrc >> 8));
  const Bytes body = deflated(data, Framing::raw);
  member.insert(member.end(), body.begin(), body.end());
  const uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
  for (const uLong word : {crc, static_cast<uLong>(data.size())}) {
    for (int shift = 0; shift < 32; shift += 8) member.push_back(static_cast<unsigned char>(word >> shift));
  }
  return member;
}

TEST(Inflater, ChecksAGzipMembersHeaderCrcAndLength) {
  const Bytes data = textLike(20000, 11);
  const Bytes good = gzipWithEveryHeaderField(data);
  struct Case {
    const char* name;
    std::size_t at;  // the byte flipped, from the end when past the member's size
    const char* reason;
  };
  const Case cases[] = {
      {"magic", 1, "incorrect header check"},
      {"header CRC-16", 35, "header crc mismatch"},  // after 16 bytes, the name and the comment
      {"CRC-32", good.size() - 8, "incorrect data check"},
      {"length", good.size() - 2, "incorrect length check"},
  };
  Bytes out(data.size() + 1);
  Inflater inflater(Framing::gzip);
  ASSERT_EQ(inflater.inflateExactly(good.data(), good.size(), out.data(), data.size()), good.size());
  EXPECT_TRUE(Bytes(out.begin(), out.begin() + data.size()) == data);
  for (const Case& c : cases) {
    Bytes damaged = good;
    damaged[c.at] ^= 0x01;
    inflater.reset();
    const Inflated got = inflatedInPieces(inflater, damaged, 100, 1000);
    EXPECT_EQ(got.status, Status::damaged) << c.name;
    EXPECT_STREQ(inflater.reason(), c.reason) << c.name;
  }
}

TEST(Inflater, TellsAStreamCutShortFromOneThatEnded) {
  const Bytes data = textLike(10000, 12);
  for (const Framing framing : {Framing::raw, Framing::zlib, Framing::gzip}) {
    const Bytes stream = deflated(data, framing);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, stream.size() / 2, stream.size() - 1}) {
      const Bytes head(stream.begin(), stream.begin() + cut);
      Inflater inflater(framing);
      const Inflated got = inflatedInPieces(inflater, head, 64, 512);
      EXPECT_EQ(got.status, Status::going) << "cut at " << cut;
      EXPECT_EQ(got.used, cut);
      // The rest ends it, with nothing lost on the way.
      const Bytes rest(stream.begin() + cut, stream.end());
      const Inflated more = inflatedInPieces(inflater, rest, 64, 512);
      EXPECT_EQ(more.status, Status::ended) << "cut at " << cut;
      Bytes all = got.bytes;
      all.insert(all.end(), more.bytes.begin(), more.bytes.end());
      EXPECT_TRUE(all == data) << "cut at " << cut;
    }
  }
}

TEST(Crc32, RunsOverPiecesAsOverTheWhole) {
  const std::string check = "123456789";
  codec::Crc32 crc;
  EXPECT_EQ(crc.value(), 0u);
  crc.update(reinterpret_cast<const unsigned char*>(check.data()), check.size());
  EXPECT_EQ(crc.value(), 0xCBF43926u);  // CRC-32's check value
  crc.update(nullptr, 0);               // as a stream at its end offers: nothing
  EXPECT_EQ(crc.value(), 0xCBF43926u);

  const Bytes data = randomBytes(100001, 13);
  codec::Crc32 whole;
  whole.update(data.data(), data.size());
  for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, std::size_t{65536}}) {
    codec::Crc32 running;
    for (std::size_t at = 0; at < data.size(); at += piece) {
      running.update(data.data() + at, std::min(piece, data.size() - at));
    }
    EXPECT_EQ(running.value(), whole.value()) << "pieces of " << piece;
  }
}

}  // namespace
