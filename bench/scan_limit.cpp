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
#include "fileio/buffer_pool.h"
#include "fileio/file.h"
#include "fileio/my_exception.h"
#include "fileio/seq_format.h"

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
  Console console(stdout, stderr);
  BufferPool buffers;
  File input(argv[1], FileContext{systemStorage(), console, buffers});
  const PairFinder finder{{seq::kSignature[0], seq::kSignature[1]}};
  unsigned long long places = 0;
  try {
    input.open("rb");
    for (ByteSpan span = input.readAhead(); !span.empty(); span = input.readAhead()) {
      const unsigned char* at = span.data;
      std::size_t left = span.size;
      for (std::size_t i = finder.find(at, left, *path); i != left; i = finder.find(at, left, *path)) {
        ++places;
        at += i + 1;
        left -= i + 1;
      }
      input.consume(span.size);
    }
  } catch (const EMyException&) {
    return 1;  // File has said why
  }
  std::printf("%llu places where a signature can begin (%s path)\n", places, path->name);
  return 0;
}
