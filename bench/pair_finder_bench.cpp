// Throughput of PairFinder's paths, in GB/s, on one buffer of each kind of
// content a scan meets, beside memchr over the same buffer for a byte it
// does not hold (one pass at the speed the C library reaches).
//
//   pair_finder_bench [MiB]     (64 by default; the best of seven passes)
//
// Each pass goes through the buffer as a scan would: find, step past the
// place found, find again.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "convert/pair_finder.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kPasses = 7;
constexpr unsigned char kAbsent = 0x01;  // in no buffer, for memchr

// Every byte but kAbsent, evenly.
Bytes randomBytes(std::size_t n) {
  std::mt19937_64 rng(1);
  Bytes bytes(n);
  for (unsigned char& b : bytes) {
    do {
      b = static_cast<unsigned char>(rng());
    } while (b == kAbsent);
  }
  return bytes;
}

// Words heavy in 'p' (and never "pQ"), as in a text or a program's strings.
Bytes textBytes(std::size_t n) {
  static const char* const words[] = {"the",   "people", "ppp",    "stopped",  "pop",   "input",
                                      "path",  "upper",  "apple",  "shipping", "sleep", "Pq",
                                      "pause", "map",    "output", "happy",    "QpP"};
  std::mt19937 rng(2);
  Bytes bytes;
  bytes.reserve(n + 16);
  while (bytes.size() < n) {
    const std::string word = words[rng() % (sizeof words / sizeof *words)];
    bytes.insert(bytes.end(), word.begin(), word.end());
    bytes.push_back(rng() % 12 == 0 ? '\n' : ' ');
  }
  bytes.resize(n);
  return bytes;
}

Bytes zeroBytes(std::size_t n) { return Bytes(n, 0); }

// The best of kPasses passes of scan over bytes, in GB/s.
double gbPerSecond(const Bytes& bytes, const std::function<std::size_t(const unsigned char*, std::size_t)>& find,
                   std::size_t& stops) {
  double best = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    stops = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < bytes.size();) {
      i += find(bytes.data() + i, bytes.size() - i) + 1;
      ++stops;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double rate = static_cast<double>(bytes.size()) / took.count() / 1e9;
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const std::size_t size = mib << 20;
  if (size == 0) {
    std::fprintf(stderr, "usage: pair_finder_bench [MiB]\n");
    return 2;
  }

  struct Content {
    const char* name;
    Bytes bytes;
  };
  const Content contents[] = {{"random", randomBytes(size)}, {"text", textBytes(size)}, {"zeros", zeroBytes(size)}};
  struct Watch {
    const char* name;
    PairFinder finder;
  };
  const Watch watches[] = {
      {"3 pairs", PairFinder({{'p', 'Q'}, {0xFF, 0x51}, {0x00, 0xFF}})},
      {"1 pair", PairFinder({{'p', 'Q'}})},
  };
  std::printf("%zu MiB buffer, best of %d passes, GB/s (stops: places found per pass)\n", mib, kPasses);
  std::printf("%-8s %-8s %-9s %8s %10s\n", "content", "pairs", "path", "GB/s", "stops");
  for (const Content& content : contents) {
    std::size_t stops = 0;
    const double memchrRate = gbPerSecond(
        content.bytes,
        [](const unsigned char* data, std::size_t n) {
          const void* found = std::memchr(data, kAbsent, n);
          return found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data) : n;
        },
        stops);
    std::printf("%-8s %-8s %-9s %8.2f %10zu\n", content.name, "-", "memchr", memchrRate, stops);
    for (const Watch& watch : watches) {
      for (const PairFinder::Path& path : PairFinder::kPaths) {
        if (!PairFinder::available(path)) {
          std::printf("%-8s %-8s %-9s %8s\n", content.name, watch.name, path.name, "n/a");
          continue;
        }
        const double rate = gbPerSecond(
            content.bytes, [&](const unsigned char* data, std::size_t n) { return watch.finder.find(data, n, path); },
            stops);
        std::printf("%-8s %-8s %-9s %8.2f %10zu\n", content.name, watch.name, path.name, rate, stops);
      }
    }
  }
  return 0;
}
