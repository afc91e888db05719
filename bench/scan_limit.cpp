// The limit of one thread for a scan on this machine: reads a file in blocks
// of vantor's size into a page-aligned buffer, as vantor does, and runs the
// search for the pair that begins a signature over each block, stepping past
// every place found, and does nothing else. A scan cannot be faster than this
// with one thread; the benchmark times vantor against it.
//
//   scan_limit FILE     prints the number of places found
#include <cstdio>

#include "convert/pair_finder.h"
#include "fileio/buffer_pool.h"
#include "fileio/file.h"
#include "fileio/seq_format.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_limit FILE\n");
    return 2;
  }
  std::FILE* fp = std::fopen(argv[1], "rb");
  if (!fp) {
    std::perror(argv[1]);
    return 1;
  }
  std::setvbuf(fp, nullptr, _IONBF, 0);  // read straight into the block, as vantor does
  const Buffer block(File::kDefaultBufferSize);
  const PairFinder finder{{seq::kSignature[0], seq::kSignature[1]}};
  unsigned long long places = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), fp);
    const unsigned char* at = block.data();
    std::size_t left = got;
    for (std::size_t i = finder.find(at, left); i != left; i = finder.find(at, left)) {
      ++places;
      at += i + 1;
      left -= i + 1;
    }
    if (got < block.size()) break;
  }
  const bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  if (failed) {
    std::fprintf(stderr, "%s: read failed\n", argv[1]);
    return 1;
  }
  std::printf("%llu places where a signature can begin\n", places);
  return 0;
}
