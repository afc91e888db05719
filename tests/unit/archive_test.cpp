// gzip files and zip archives in memory: each converts as the streams it
// holds do, one after another, at buffer sizes that put every header field,
// member edge and deflate block across the edge of a span; a zip inside a
// gzip is read from its local headers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "fileio/file.h"
#include "memory_conversion.h"
#include "memory_storage.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

using Outcome = MemoryConversion;

// Pads to two digits: 7 gives out/in07.mid and 100 gives out/in100.mid. The names serve both as
// keys of the files and as the lines expected.
std::string outputName(std::size_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "out/in%02zu.mid", n);
  return name;
}

// What the streams give converted one after another as one input's: each
// alone, its outputs renumbered after the ones before.
Outcome expectedOf(const std::vector<Bytes>& streams) {
  Outcome expected{"convert start in.bin\n", {}, ""};
  std::size_t next = 0;
  for (const Bytes& stream : streams) {
    const Outcome alone = convertInMemory(stream, FileContext::kDefaultBufferSize);
    for (std::size_t n = 0; n < alone.files.size(); ++n) {
      // Each separate conversion numbers from 0 again: after a stream with 3 outputs, the next
      // one's in00 is expected as in03.
      expected.files[outputName(next)] = alone.files.at(outputName(n));
      expected.lines += outputName(next++) + "\n";
    }
  }
  return expected;
}

// windowBits picks the wrapping: MAX_WBITS + 16 gives a gzip header and trailer, a negative value
// bare deflate data, as a zip member holds it.
Bytes deflated(const Bytes& data, int windowBits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Room for the whole result, since deflate() is called just once: with too little it would not
  // return Z_STREAM_END. The bound is asked for after deflateInit2 because it depends on those
  // settings.
  Bytes out(deflateBound(&z, data.size()) + 32);
  z.next_in = const_cast<unsigned char*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes gzipOf(const Bytes& data) { return deflated(data, MAX_WBITS + 16); }

// Low byte first, as zip stores numbers: 0x0102 becomes 02 01. Higher bits are dropped.
void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(Bytes& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

struct Member {
  Bytes data;
  bool deflate;
  bool descriptor;  // sizes and CRC-32 after the data
};

// A zip of the members, named m0, m1, ...; zip64: every size and offset in
// zip64 fields, with a zip64 end record.
Bytes zipOf(const std::vector<Member>& members, bool zip64) {
  // The directory grows alongside the members, because each entry needs its member's offset, but
  // it is appended only after the last member.
  Bytes out, directory;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    const Bytes packed = m.deflate ? deflated(m.data, -MAX_WBITS) : m.data;
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, m.data.data(), static_cast<uInt>(m.data.size())));
    const std::string name = "m" + std::to_string(i);
    const std::uint64_t offset = out.size();
    // Bit 3 tells a reader that the CRC-32 and sizes follow the data.
    const std::uint16_t flags = m.descriptor ? 8 : 0;
    Bytes localExtra, centralExtra;
    // The lengths 16 and 24 count two and three 64-bit values; the offset is in the central field
    // only. The unpacked size comes first here, while the headers and the descriptor put the
    // packed size first.
    if (zip64) {
      put16(localExtra, 1);
      put16(localExtra, 16);
      put64(localExtra, m.descriptor ? 0 : m.data.size());
      put64(localExtra, m.descriptor ? 0 : packed.size());
      put16(centralExtra, 1);
      put16(centralExtra, 24);
      put64(centralExtra, m.data.size());
      put64(centralExtra, packed.size());
      put64(centralExtra, offset);
    }
    // All ones sends the reader to the zip64 field for the real value.
    const auto sized = [&](std::uint64_t v) { return zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); };
    put32(out, 0x04034B50);
    put16(out, 45);
    put16(out, flags);
    put16(out, m.deflate ? 8 : 0);
    put32(out, 0);
    put32(out, m.descriptor ? 0 : crc);
    // A plain member with a descriptor has zeros here. Under zip64 the all-ones mark stays and the
    // zeros are in the extra field instead.
    put32(out, m.descriptor && !zip64 ? 0 : sized(packed.size()));
    put32(out, m.descriptor && !zip64 ? 0 : sized(m.data.size()));
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, static_cast<std::uint32_t>(localExtra.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), localExtra.begin(), localExtra.end());
    out.insert(out.end(), packed.begin(), packed.end());
    if (m.descriptor) {
      put32(out, 0x08074B50);
      put32(out, crc);
      // The sizes are 8 bytes wide under zip64 and 4 otherwise, so a reader must know which form
      // it has to find the next header.
      if (zip64) {
        put64(out, packed.size());
        put64(out, m.data.size());
      } else {
        put32(out, static_cast<std::uint32_t>(packed.size()));
        put32(out, static_cast<std::uint32_t>(m.data.size()));
      }
    }
    put32(directory, 0x02014B50);
    put16(directory, 45);
    put16(directory, 45);
    put16(directory, flags);
    put16(directory, m.deflate ? 8 : 0);
    put32(directory, 0);
    // The directory gives the real CRC-32 and sizes even for a member with a descriptor, whose
    // local header lacks them.
    put32(directory, crc);
    put32(directory, sized(packed.size()));
    put32(directory, sized(m.data.size()));
    put16(directory, static_cast<std::uint32_t>(name.size()));
    put16(directory, static_cast<std::uint32_t>(centralExtra.size()));
    for (int k = 0; k < 3; ++k) put16(directory, 0);  // comment length, disk, internal attributes
    put32(directory, 0);
    put32(directory, sized(offset));
    directory.insert(directory.end(), name.begin(), name.end());
    directory.insert(directory.end(), centralExtra.begin(), centralExtra.end());
  }
  const std::uint64_t at = out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  if (zip64) {
    const std::uint64_t end64 = out.size();
    put32(out, 0x06064B50);
    // The record's length without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44. Adding
    // a field below means changing it.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, members.size());
    put64(out, members.size());
    put64(out, directory.size());
    put64(out, at);
    // The locator, which leads from the end of the archive back to the zip64 record at end64.
    put32(out, 0x07064B50);
    put32(out, 0);
    put64(out, end64);
    put32(out, 1);
  }
  put32(out, 0x06054B50);
  put32(out, 0);
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(members.size()));
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(members.size()));
  put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
  put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(at));
  put16(out, 0);
  return out;
}

// A stream dense with signatures, ends of track and near misses.
Bytes randomStream(std::mt19937& random, std::size_t size) {
  const Bytes pieces[] = {{'p', 'Q', 'E', 'S'}, {'p', 'Q'}, {0x00, 0xFF, 0x2F, 0x00}, {0xFF, 0x51}, {0x00}};
  std::uniform_int_distribution<int> pick(0, 9);
  Bytes out = {'p', 'Q', 'E', 'S'};
  while (out.size() < size) {
    // Half the picks add a piece; the others, 5 to 9, add 35 to 63 random bytes. The last addition
    // may carry the stream up to 62 bytes past size.
    const int which = pick(random);
    if (which < 5) {
      out.insert(out.end(), pieces[which].begin(), pieces[which].end());
    } else {
      for (int i = which * 7; i > 0; --i) out.push_back(static_cast<unsigned char>(random()));
    }
  }
  return out;
}

// Size 1 puts a span edge at every byte. 30 and 46 are the lengths of zipOf's local header and
// directory entry before the name, so a span can hold exactly one.
const std::size_t kBufferSizes[] = {1, 2, 3, 5, 13, 30, 46, 333, 4096, FileContext::kDefaultBufferSize};

// An ASSERT leaves only this function, so callers check HasFatalFailure() before going on.
void expectConvertsAs(const Bytes& archive, const Outcome& expected, const std::string& what) {
  for (std::size_t bufferSize : kBufferSizes) {
    const Outcome got = convertInMemory(archive, bufferSize);
    ASSERT_EQ(got.errors, "") << what << ", buffer size " << bufferSize;
    ASSERT_EQ(got.lines, expected.lines) << what << ", buffer size " << bufferSize;
    for (const auto& file : expected.files) {
      const auto written = got.files.find(file.first);
      ASSERT_TRUE(written != got.files.end()) << file.first;
      // Compared inside ASSERT_TRUE so that a mismatch prints the two sizes rather than thousands
      // of bytes.
      ASSERT_TRUE(written->second == file.second)
          << what << ", buffer size " << bufferSize << ": " << file.first << " has " << written->second.size()
          << " bytes, " << file.second.size() << " expected";
    }
  }
}

TEST(ArchiveTest, AGzipConvertsAsWhatItInflatesTo) {
  // A fixed seed, so a failing round comes out the same on the next run.
  std::mt19937 random(30);
  for (int round = 0; round < 4; ++round) {
    const Bytes data = randomStream(random, 3000 + 20000 * round);
    const Outcome expected = expectedOf({data});
    const std::size_t cut = data.size() / 3;
    // The same data split at a third, with an empty member between the parts and zero padding
    // after them. The result must equal the single gzip's, even where a sequence runs across the
    // member edge.
    const Bytes members = concat({gzipOf(Bytes(data.begin(), data.begin() + cut)), gzipOf({}),
                                  gzipOf(Bytes(data.begin() + cut, data.end())), Bytes(100, 0)});
    expectConvertsAs(gzipOf(data), expected, "round " + std::to_string(round));
    expectConvertsAs(members, expected, "members, round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST(ArchiveTest, AZipConvertsAsItsMembersOneAfterAnother) {
  std::mt19937 random(31);
  for (int round = 0; round < 4; ++round) {
    std::vector<Member> members;
    std::vector<Bytes> streams;
    for (int i = 0; i < 5; ++i) {
      // Sizes rotate through 100, 7100 and 14100 bytes, so each position holds short and long
      // members over the rounds.
      Bytes data = randomStream(random, 100 + 7000 * ((round + i) % 3));
      // Members 1 and 3 are deflated in every round, and all five in round 3. Member 3, the one
      // with a descriptor, is therefore never stored.
      members.push_back({data, i % 2 == 1 || round == 3, i == 3});
      streams.push_back(data);
    }
    members.push_back({{}, false, false});  // empty: passed over
    // The empty member has no entry in streams, so it must neither add an output nor shift the
    // numbers.
    const Outcome expected = expectedOf(streams);
    for (const bool zip64 : {false, true}) {
      const std::string what = "round " + std::to_string(round) + (zip64 ? ", zip64" : "");
      const Bytes archive = zipOf(members, zip64);
      expectConvertsAs(archive, expected, what);
      // Inside a gzip, from its local headers; a stored member sized only after its data fails there.
      std::vector<Member> seekless = members;
      // Deflate data marks its own end, but stored data does not, so a reader that cannot seek to
      // the directory needs a stored member's size up front.
      for (Member& m : seekless) m.descriptor = m.descriptor && m.deflate;
      expectConvertsAs(gzipOf(zipOf(seekless, zip64)), expected, what + ", inside a gzip");
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ArchiveTest, DamageKeepsTheOutputsCompletedBeforeIt) {
  // A sequence with an end of track, then one that runs to the stream's end.
  const Bytes tune = concat({{'p', 'Q', 'E', 'S', 0, 0, 0, 1, 1, 0xE0, 7, 0xA1, 0x20, 4, 2},
                             {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}});
  // Like tune but without the end of track, so only the end of the stream could complete it. In a
  // damaged archive it must not become an output.
  const Bytes open = {'p', 'Q', 'E', 'S', 0, 0, 0, 1, 1, 0xE0, 7, 0xA1, 0x20, 4, 2, 0x00, 0x90, 0x3C, 0x64};
  const Bytes data = concat({tune, Bytes(5000, 0x20), open, Bytes(3000, 0x21)});
  const Outcome complete = expectedOf({tune});
  Bytes crc = gzipOf(data);
  // The trailer is the last 8 bytes, CRC-32 first, then the length. Flipping one bit of the CRC
  // leaves the deflate data whole, so the damage shows only once everything has been inflated.
  crc[crc.size() - 8] ^= 1;
  Bytes cut = gzipOf(data);
  // Takes off the 8-byte trailer and the 12 bytes before it, so the input stops inside the deflate
  // data.
  cut.resize(cut.size() - 20);
  for (const Bytes& damaged : {crc, cut}) {
    for (std::size_t bufferSize : kBufferSizes) {
      const Outcome got = convertInMemory(damaged, bufferSize);
      // Any message will do; what matters is that the damage is reported and that exactly the
      // first sequence is kept, at every buffer size.
      EXPECT_NE(got.errors, "") << "buffer size " << bufferSize;
      ASSERT_EQ(got.lines, complete.lines) << "buffer size " << bufferSize;
      ASSERT_EQ(got.files, complete.files) << "buffer size " << bufferSize;
    }
  }
}

}  // namespace
