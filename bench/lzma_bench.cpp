// The LZMA decoder's speed on one thread beside liblzma's raw decoder, on
// the same hunks: CD-image hunks of 18,816 bytes (8 frames of 2,352) of
// text, each encoded on its own as a CD image's hunks are (raw LZMA1, lc 3,
// lp 0, pb 2, no end marker, a dictionary of the hunk's size).
//
//   lzma_bench [hunks [rounds]]     (1,000 hunks, 9 rounds by default)
//   lzma_bench --chd FILE [rounds]  the sector parts of FILE's cdlz hunks
//                                   (a CD image's CHD of 8-frame hunks), as
//                                   chdman encoded them
//
// The text is the C headers under /usr/include, in name order, and where
// those run short, words of a small vocabulary. Each round decodes every
// hunk with each decoder in turn, the order alternating from round to
// round; it prints each one's median in MB/s of decoded bytes and the median
// of the rounds' ratios with their spread. Target: at least 0.8x liblzma.
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/lzma_decoder.h"
#include "convert/chd_header.h"
#include "convert/chd_map.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kHunkSize = 8 * 2352;
constexpr double kTarget = 0.8;

// The system's C headers up to n bytes, then words.
Bytes text(std::size_t n) {
  std::vector<std::filesystem::path> headers;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it("/usr/include", error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error) && it->path().extension() == ".h") headers.push_back(it->path());
  }
  std::sort(headers.begin(), headers.end());
  Bytes bytes;
  for (const auto& header : headers) {
    if (bytes.size() >= n) break;
    std::ifstream in(header, std::ios::binary);
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static const char* const words[] = {"the",  "of",   "and",  "to",    "a",   "in",  "is",   "that",
                                      "for",  "it",   "with", "as",    "was", "on",  "be",   "at",
                                      "by",   "this", "had",  "not",   "are", "but", "from", "or",
                                      "have", "an",   "they", "which", "one", "you", "were", "her"};
  std::mt19937 rng(1);
  while (bytes.size() < n) {
    const std::string word = words[rng() % (sizeof words / sizeof *words)];
    bytes.insert(bytes.end(), word.begin(), word.end());
    bytes.push_back(rng() % 11 == 0 ? '\n' : ' ');
  }
  bytes.resize(n);
  return bytes;
}

lzma_options_lzma hunkOptions() {
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, 9)) std::abort();
  options.dict_size = kHunkSize;
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  return options;
}

Bytes encode(const unsigned char* plain, std::size_t n) {
  lzma_options_lzma options = hunkOptions();
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) std::abort();
  Bytes out(n + n / 4 + 1024);
  stream.next_in = plain;
  stream.avail_in = n;
  stream.next_out = out.data();
  stream.avail_out = out.size();
  if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END) std::abort();
  out.resize(stream.total_out);
  lzma_end(&stream);
  return out;
}

// liblzma's raw decoder, kept from hunk to hunk as a reader of many hunks
// would keep it: set up again for each, without allocating again.
class LibraryDecoder {
 public:
  LibraryDecoder() : options_(hunkOptions()) { lzma_set_ext_size(options_, kHunkSize); }
  ~LibraryDecoder() { lzma_end(&stream_); }
  bool decode(const Bytes& in, unsigned char* out) {
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&stream_, filters) != LZMA_OK) return false;
    stream_.next_in = in.data();
    stream_.avail_in = in.size();
    stream_.next_out = out;
    stream_.avail_out = kHunkSize;
    return lzma_code(&stream_, LZMA_FINISH) == LZMA_STREAM_END && stream_.avail_out == 0;
  }

 private:
  lzma_options_lzma options_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

// The LZMA streams of the sector parts of a CHD's cdlz hunks: after the ECC
// bitmap (a byte for 8 frames) and the part's length (2 bytes).
std::vector<Bytes> chdStreams(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fail = [path](const char* why) {
    std::fprintf(stderr, "%s: %s\n", path, why);
    std::exit(2);
  };
  chd::Header header{};
  if (file.size() < chd::kHeaderSize || !chd::readHeader(file.data(), chd::kHeaderSize, header).empty()) {
    fail("not a CHD image vantor reads");
  }
  if (header.hunkBytes != 8 * chd::kFrameSize) fail("hunks of other than 8 frames");
  if (header.mapOffset + chd::kMapHeaderSize > file.size()) fail("cut short");
  const chd::MapHeader mapHeader = chd::readMapHeader(file.data() + header.mapOffset);
  if (header.mapOffset + chd::kMapHeaderSize + mapHeader.length > file.size()) fail("cut short");
  std::vector<chd::MapEntry> map;
  if (!chd::decodeMap(header, mapHeader, file.data() + header.mapOffset + chd::kMapHeaderSize, mapHeader.length, map)
           .empty()) {
    fail("its map does not decode");
  }
  std::vector<Bytes> streams;
  for (const chd::MapEntry& entry : map) {
    if (entry.type >= 4 || header.compressors[entry.type] != chd::codecTag("cdlz")) continue;
    if (entry.offset + entry.length > file.size() || entry.length < 3) fail("cut short");
    const unsigned char* hunk = file.data() + entry.offset;
    const std::size_t length = chd::be16(hunk + 1);
    if (3 + length > entry.length) fail("a hunk is damaged");
    streams.emplace_back(hunk + 3, hunk + 3 + length);
  }
  if (streams.empty()) fail("no cdlz hunk");
  return streams;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool fromChd = argc > 2 && std::string(argv[1]) == "--chd";
  const std::size_t asked = fromChd ? 0 : argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
  const int rounds = argc > 2 + fromChd ? std::atoi(argv[2 + fromChd]) : 9;
  if ((!fromChd && asked == 0) || rounds <= 0) {
    std::fprintf(stderr, "usage: lzma_bench [hunks [rounds]] | lzma_bench --chd FILE [rounds]\n");
    return 2;
  }

  std::vector<Bytes> streams;
  Bytes plain;
  std::size_t packed = 0;
  if (fromChd) {
    streams = chdStreams(argv[2]);
    for (const Bytes& stream : streams) packed += stream.size();
    // What both decoders must give: the library's output, checked against ours below.
    plain.resize(streams.size() * kHunkSize);
    LibraryDecoder reference;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (!reference.decode(streams[i], plain.data() + i * kHunkSize)) {
        std::fprintf(stderr, "liblzma cannot decode hunk %zu of the CHD\n", i);
        return 1;
      }
    }
    std::printf("%zu cdlz hunks of %s, %zu bytes of sectors each, %.1f MB, encoded to %.1f%% (liblzma %s)\n",
                streams.size(), argv[2], kHunkSize, plain.size() / 1e6, 100.0 * packed / plain.size(),
                lzma_version_string());
  } else {
    plain = text(asked * kHunkSize);
    for (std::size_t i = 0; i < asked; ++i) {
      streams.push_back(encode(plain.data() + i * kHunkSize, kHunkSize));
      packed += streams.back().size();
    }
    std::printf("%zu hunks of %zu bytes, %.1f MB, encoded to %.1f%% (liblzma %s, preset 9)\n", asked, kHunkSize,
                plain.size() / 1e6, 100.0 * packed / plain.size(), lzma_version_string());
  }
  const std::size_t hunks = streams.size();

  Bytes out(plain.size());
  codec::LzmaDecoder ours;
  LibraryDecoder theirs;
  auto runOurs = [&] {
    bool ok = true;
    for (std::size_t i = 0; i < hunks; ++i) {
      ok &= ours.decode(streams[i].data(), streams[i].size(), out.data() + i * kHunkSize, kHunkSize);
    }
    return ok;
  };
  auto runTheirs = [&] {
    bool ok = true;
    for (std::size_t i = 0; i < hunks; ++i) ok &= theirs.decode(streams[i], out.data() + i * kHunkSize);
    return ok;
  };
  auto seconds = [](auto run) {
    const Clock::time_point start = Clock::now();
    if (!run()) {
      std::fprintf(stderr, "a hunk failed to decode\n");
      std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };

  // A warm-up round, which also checks both decoders' outputs.
  seconds(runOurs);
  if (out != plain) {
    std::fprintf(stderr, "the decoder's output differs from the text\n");
    return 1;
  }
  std::fill(out.begin(), out.end(), 0);
  seconds(runTheirs);
  if (out != plain) {
    std::fprintf(stderr, "liblzma's output differs from the text\n");
    return 1;
  }

  std::vector<double> oursRates, theirsRates, ratios;
  for (int round = 0; round < rounds; ++round) {
    double a, b;
    if (round % 2 == 0) {
      a = seconds(runOurs);
      b = seconds(runTheirs);
    } else {
      b = seconds(runTheirs);
      a = seconds(runOurs);
    }
    oursRates.push_back(plain.size() / a / 1e6);
    theirsRates.push_back(plain.size() / b / 1e6);
    ratios.push_back(b / a);
  }
  const double ratio = median(ratios);
  std::printf("vantor's decoder: %7.1f MB/s (median of %d rounds)\n", median(oursRates), rounds);
  std::printf("liblzma:          %7.1f MB/s\n", median(theirsRates));
  std::printf("speed against liblzma: %.2fx (rounds %.2fx to %.2fx); target at least %.1fx: %s\n", ratio,
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()), kTarget,
              ratio >= kTarget ? "met" : "NOT met");
  return 0;
}
