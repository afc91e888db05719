#include "convert/pair_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// The path's name in test names and messages; gtest finds it beside Path.
void PrintTo(const PairFinder::Path& path, std::ostream* out) { *out << path.name; }

namespace {

using Bytes = std::vector<unsigned char>;
using Pair = std::array<unsigned char, 2>;
using Path = PairFinder::Path;

// The meaning of find, one place and one pair at a time.
std::size_t reference(const std::vector<Pair>& pairs, const unsigned char* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    for (const Pair& pair : pairs) {
      if (data[i] == pair[0] && (i + 1 == n || data[i + 1] == pair[1])) return i;
    }
  }
  return n;
}

// The constructor takes a braced list; the tests have their pairs in a vector.
PairFinder finderFor(const std::vector<Pair>& p) {
  switch (p.size()) {
    case 1: return PairFinder({p[0]});
    case 2: return PairFinder({p[0], p[1]});
    case 3: return PairFinder({p[0], p[1], p[2]});
    default: return PairFinder({p[0], p[1], p[2], p[3]});
  }
}

// Bytes placed `offset` bytes after a 64-byte boundary and ending where their
// allocation ends, so a read past the span is one the sanitizers report.
class Span {
 public:
  Span(std::size_t offset, const Bytes& bytes)
      : memory_(static_cast<unsigned char*>(::operator new(offset + bytes.size(), kAlign))),
        data_(memory_.get() + offset),
        size_(bytes.size()) {
    std::memset(memory_.get(), 0, offset);  // never read, but set all the same
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::align_val_t kAlign{64};
  struct Free {
    void operator()(unsigned char* p) const { ::operator delete(p, kAlign); }
  };
  std::unique_ptr<unsigned char, Free> memory_;
  unsigned char* data_;
  std::size_t size_;
};

std::string describe(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char b : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// The sets of pairs that every test runs on: one to four pairs, pairs that
// share a first or a second byte, a byte that is first of one pair and
// second of another, and pairs whose two bytes are equal.
struct PairSetCase {
  const char* what;
  std::vector<Pair> pairs;
};
const PairSetCase kPairSets[] = {
    {"signature", {{'p', 'Q'}}},
    {"one pair of equal bytes", {{0xAA, 0xAA}}},
    {"end of track and tempo, which share FF", {{0x00, 0xFF}, {0xFF, 0x51}}},
    {"signature, tempo and end of track", {{'p', 'Q'}, {0xFF, 0x51}, {0x00, 0xFF}}},
    {"a shared first byte", {{0xFF, 0x51}, {0xFF, 0x2F}, {0x00, 0xFF}}},
    {"a shared second byte", {{0x00, 0xFF}, {0x01, 0xFF}}},
    {"four, chained, two of equal bytes", {{0x00, 0x00}, {0x00, 0xFF}, {0xFF, 0x00}, {0xFF, 0xFF}}},
    {"four, about the top bit", {{'p', 'Q'}, {0x80, 0x7F}, {0x7F, 0x80}, {0x01, 0xFE}}},
};

bool isFirst(const std::vector<Pair>& pairs, unsigned char b) {
  return std::any_of(pairs.begin(), pairs.end(), [b](const Pair& p) { return p[0] == b; });
}

// Bytes that start no pair, to fill around the bytes a test places.
Bytes nonFirstBytes(const std::vector<Pair>& pairs) {
  Bytes bytes;
  for (int b = 0; b < 256; ++b) {
    if (!isFirst(pairs, static_cast<unsigned char>(b))) bytes.push_back(static_cast<unsigned char>(b));
  }
  return bytes;
}

// A span of n bytes crowded with first bytes, each followed by anything but
// its second (second bytes of other pairs most of all), so no pair starts
// before the last byte.
Bytes nearMisses(const std::vector<Pair>& pairs, std::size_t n, std::mt19937& rng) {
  Bytes pool;
  for (const Pair& p : pairs) pool.insert(pool.end(), {p[0], p[0], p[1]});
  pool.insert(pool.end(), {0x00, 0xFF, 'x'});
  Bytes bytes;
  while (bytes.size() < n) {
    const unsigned char b = pool[rng() % pool.size()];
    const bool completes = !bytes.empty() && std::any_of(pairs.begin(), pairs.end(), [&](const Pair& p) {
      return p[0] == bytes.back() && p[1] == b;
    });
    if (!completes) bytes.push_back(b);
  }
  return bytes;
}

class PairFinderPath : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!PairFinder::available(GetParam()))
      GTEST_SKIP() << "this build or processor lacks the " << GetParam().name << " path";
  }

  // find on the path under test agrees with the reference on bytes at offset.
  void expectAgrees(const PairSetCase& set, const PairFinder& finder, const Bytes& bytes, std::size_t offset = 0) {
    const Span span(offset, bytes);
    ASSERT_EQ(finder.find(span.data(), span.size(), GetParam()), reference(set.pairs, span.data(), span.size()))
        << set.what << "; " << bytes.size() << " bytes at offset " << offset << ": " << describe(bytes);
  }
};

std::string pathName(const testing::TestParamInfo<Path>& info) { return testing::PrintToString(info.param); }

INSTANTIATE_TEST_SUITE_P(Paths, PairFinderPath, testing::ValuesIn(PairFinder::kPaths), pathName);

TEST_P(PairFinderPath, FindsWhereAScanMustStop) {
  // The pairs a scan watches while it copies events.
  const PairFinder finder({{'p', 'Q'}, {0xFF, 0x51}, {0x00, 0xFF}});
  struct Case {
    const char* what;
    Bytes data;
    std::size_t expected;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"no first byte", {'x', 'y', 'z'}, 3},
      {"signature", {'a', 'b', 'p', 'Q', 'E', 'S'}, 2},
      {"first byte last", {'a', 'b', 'p'}, 2},
      {"first byte alone", {'p'}, 0},
      {"first byte followed by another byte", {'p', 'R', 'x'}, 3},
      {"first byte followed by the lower case of its second", {'p', 'q', 'x'}, 3},
      {"second byte alone", {'Q', 'x'}, 2},
      {"second byte last", {'x', 'Q'}, 2},
      {"tempo", {0x20, 0xFF, 0x51, 0x03}, 1},
      {"end of track after zeros", {0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00}, 2},
      {"zeros, the last a first byte", {0x00, 0x00, 0x00}, 2},
      {"FF FF 51: the second FF starts the tempo", {0xFF, 0xFF, 0x51, 0x01}, 1},
      {"00 FF 51: the end of track pair comes first", {0x00, 0xFF, 0x51, 0x01}, 0},
      {"signature after near misses", {'p', 'q', 'P', 'Q', 'p', 'p', 'Q', 'x'}, 5},
      {"first bytes of other pairs in a row", {0xFF, 0x00, 'p', 'x'}, 4},
      {"tempo's second byte after 00", {0x00, 0x51, 0x01}, 3},
      {"every second byte, no first", {'Q', 0x51, 0xFF, 0x51}, 2},
  };
  // Alone, and after clean bytes that move the case across the steps' edges.
  for (const Case& c : cases) {
    for (std::size_t lead = 0; lead <= 70; ++lead) {
      Bytes bytes(lead, 'x');
      bytes.insert(bytes.end(), c.data.begin(), c.data.end());
      const Span span(lead % 64, bytes);
      EXPECT_EQ(finder.find(span.data(), span.size(), GetParam()), lead + c.expected)
          << c.what << ", after " << lead << " clean bytes";
    }
  }
}

TEST_P(PairFinderPath, FindsAPairAtEveryPlace) {
  std::mt19937 rng(1);
  for (const PairSetCase& set : kPairSets) {
    const PairFinder finder = finderFor(set.pairs);
    const Bytes filler = nonFirstBytes(set.pairs);
    for (const Pair& pair : set.pairs) {
      for (std::size_t n = 1; n <= 100; ++n) {
        for (std::size_t at = 0; at <= std::min<std::size_t>(70, n - 1); ++at) {
          Bytes bytes(n);
          for (unsigned char& b : bytes) b = filler[rng() % filler.size()];
          bytes[at] = pair[0];
          if (at + 1 < n) bytes[at + 1] = pair[1];
          ASSERT_EQ(reference(set.pairs, bytes.data(), n), at);  // the fixture holds one pair
          expectAgrees(set, finder, bytes);
          // A first byte last as well changes nothing.
          if (at + 2 < n) {
            bytes.back() = pair[0];
            expectAgrees(set, finder, bytes);
          }
        }
      }
    }
  }
}

TEST_P(PairFinderPath, StopsAtAFirstByteLast) {
  std::mt19937 rng(2);
  for (const PairSetCase& set : kPairSets) {
    const PairFinder finder = finderFor(set.pairs);
    const Bytes filler = nonFirstBytes(set.pairs);
    for (std::size_t n = 1; n <= 100; ++n) {
      Bytes bytes(n);
      for (unsigned char& b : bytes) b = filler[rng() % filler.size()];
      for (const Pair& pair : set.pairs) {
        bytes.back() = pair[0];
        const Span first(0, bytes);
        EXPECT_EQ(finder.find(first.data(), n, GetParam()), n - 1) << set.what << ", " << n << " bytes";
        bytes.back() = pair[1];
        const Span second(0, bytes);
        const std::size_t expected = isFirst(set.pairs, pair[1]) ? n - 1 : n;
        EXPECT_EQ(finder.find(second.data(), n, GetParam()), expected)
            << set.what << ", second byte last, " << n << " bytes";
      }
    }
  }
}

TEST_P(PairFinderPath, ReadsSpansAtAnyAlignment) {
  std::mt19937 rng(3);
  const std::size_t lengths[] = {0, 1, 2, 15, 16, 17, 18, 31, 32, 33, 34, 63, 64, 65, 66, 100, 200};
  for (const PairSetCase& set : kPairSets) {
    const PairFinder finder = finderFor(set.pairs);
    for (std::size_t offset = 0; offset < 64; ++offset) {
      for (std::size_t n : lengths) {
        Bytes bytes = nearMisses(set.pairs, n, rng);
        expectAgrees(set, finder, bytes, offset);
        // And with a pair placed in the last bytes, which the tails handle.
        if (n >= 2) {
          const Pair& pair = set.pairs[rng() % set.pairs.size()];
          const std::size_t at = n - 2 - rng() % std::min<std::size_t>(n - 1, 40);
          bytes[at] = pair[0];
          bytes[at + 1] = pair[1];
          expectAgrees(set, finder, bytes, offset);
        }
      }
    }
  }
}

TEST_P(PairFinderPath, AgreesOnSpansDenseWithNearMisses) {
  std::mt19937 rng(4);
  for (const PairSetCase& set : kPairSets) {
    const PairFinder finder = finderFor(set.pairs);
    for (int round = 0; round < 1500; ++round) {
      // Mostly short spans, where the tails are; some long ones for the main loops.
      const std::size_t n = round % 10 == 0 ? rng() % 5000 : rng() % 300;
      Bytes bytes = nearMisses(set.pairs, n, rng);
      // Half the spans get one pair somewhere; bytes around it may make more.
      if (n >= 2 && round % 2 == 0) {
        const Pair& pair = set.pairs[rng() % set.pairs.size()];
        const std::size_t at = rng() % (n - 1);
        bytes[at] = pair[0];
        bytes[at + 1] = pair[1];
      }
      expectAgrees(set, finder, bytes, rng() % 64);
    }
  }
}

TEST_P(PairFinderPath, FindsAPairAcrossEveryVectorEdge) {
  // Long enough for the steps that ask for memory ahead, those after them and
  // the compares and tail that end a span. Every wider compare's edge is a
  // 16-byte edge too, counted from the span's start or from its end.
  constexpr std::size_t kLength = 4096 + 3 * 128 + 5;
  std::mt19937 rng(6);
  for (const PairSetCase& set : kPairSets) {
    const PairFinder finder = finderFor(set.pairs);
    const Bytes filler = nonFirstBytes(set.pairs);
    Bytes clean(kLength);
    for (unsigned char& b : clean) b = filler[rng() % filler.size()];
    for (std::size_t edge = 16; edge < kLength; edge += 16) {
      for (const std::size_t second : {edge, kLength - edge}) {
        Bytes bytes = clean;
        const Pair& pair = set.pairs[edge / 16 % set.pairs.size()];
        bytes[second - 1] = pair[0];
        bytes[second] = pair[1];
        expectAgrees(set, finder, bytes);
      }
    }
  }
}

TEST_P(PairFinderPath, ReadsNothingOfAnEmptySpan) {
  const PairFinder finder({{0x00, 0xFF}});
  EXPECT_EQ(finder.find(nullptr, 0, GetParam()), 0u);
}

TEST(PairFinder, BestPathAgreesWithThePortableOne) {
  std::mt19937 rng(5);
  for (const PairSetCase& set : kPairSets) {
    const PairFinder finder = finderFor(set.pairs);
    for (int round = 0; round < 200; ++round) {
      const Bytes bytes = nearMisses(set.pairs, rng() % 1000, rng);
      EXPECT_EQ(finder.find(bytes.data(), bytes.size()), finder.find(bytes.data(), bytes.size(), PairFinder::kPaths[0]))
          << set.what << ": " << describe(bytes);
    }
  }
}

TEST(PairFinder, RefusesAPathThisBuildOrProcessorLacks) {
  const PairFinder finder({{'p', 'Q'}});
  const unsigned char bytes[] = {'p', 'Q'};
  for (const Path& path : PairFinder::kPaths) {
    if (!PairFinder::available(path)) {
      EXPECT_THROW(finder.find(bytes, sizeof bytes, path), std::invalid_argument);
    }
  }
}

TEST(PairFinder, WatchesAPairGivenTwiceOnce) {
  const PairFinder finder({{'p', 'Q'}, {'p', 'Q'}, {0xFF, 0x51}, {0x00, 0xFF}, {'p', 'Q'}});
  const Bytes bytes = {'x', 'x', 0xFF, 0x51};
  EXPECT_EQ(finder.find(bytes.data(), bytes.size()), 2u);
}

TEST(PairFinder, TakesOneToFourPairs) {
  EXPECT_THROW(PairFinder(std::initializer_list<Pair>{}), std::invalid_argument);
  EXPECT_THROW(PairFinder({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}), std::invalid_argument);
}

}  // namespace
