// The limit of one thread for a scan on this machine: reads a file through
// vantor's File, in the same spans from the same views or buffer loads, and
// runs the search for the pair that begins a signature over each span,
// stepping past every place found, and does nothing else. A scan cannot be
// faster than this with one thread; the benchmark times vantor against it.
//
//   scan_limit FILE [PATH]     prints the number of places found and the path
//
// PATH is one of PairFinder's paths by name (portable, sse2, ...); by default
// the one the scan takes.
#include <cstdio>
#include <cstring>

#include "convert/pair_finder.h"
#include "fileio/seq_format.h"
#include "read_as_vantor.h"

int main(int argc, char** argv) {
  const PairFinder::Path* path = &PairFinder::best();
  if (argc == 3) {
    path = nullptr;
    for (const PairFinder::Path& known : PairFinder::kPaths) {
      if (std::strcmp(argv[2], known.name) == 0 && PairFinder::available(known)) path = &known;
    }
  }
  if (argc < 2 || argc > 3 || !path) {
    std::fprintf(stderr, "usage: scan_limit FILE [PATH]; the paths here:");
    for (const PairFinder::Path& known : PairFinder::kPaths) {
      if (PairFinder::available(known)) std::fprintf(stderr, " %s", known.name);
    }
    std::fprintf(stderr, "\n");
    return 2;
  }
  const PairFinder finder{{seq::kSignature[0], seq::kSignature[1]}};
  unsigned long long places = 0;
  const VantorFiles files;
  const bool read = readAsVantor(files.context, argv[1], [&](ByteSpan span) {
    const unsigned char* at = span.data;
    std::size_t left = span.size;
    for (std::size_t i = finder.find(at, left, *path); i != left; i = finder.find(at, left, *path)) {
      ++places;
      at += i + 1;
      left -= i + 1;
    }
    return true;
  });
  if (!read) return 1;  // File has said why
  std::printf("%llu places where a signature can begin (%s path)\n", places, path->name);
  return 0;
}
