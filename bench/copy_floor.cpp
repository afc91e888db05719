// The floor of a copy by a program that reads what it writes: reads FILE
// through vantor's File, in the same spans from the same views or buffer
// loads, and writes its bytes through another File to OUT after DISTANCE
// bytes (an output's MIDI prologue is longer than the header it stands
// for), as vantor's outputs are written: held back in its page-aligned
// buffer and handed on in whole blocks, straight from the input where the
// processor copies such bytes fast. Nothing is searched or converted, so
// vantor cannot copy faster; the benchmark shows vantor's copy against it
// beside `cp`, which copies inside the system without reading.
//
//   copy_floor FILE OUT [DISTANCE]   DISTANCE in bytes, 22 by default
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fileio/file.h"
#include "fileio/my_exception.h"
#include "read_as_vantor.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: copy_floor FILE OUT [DISTANCE]\n");
    return 2;
  }
  const std::vector<unsigned char> before(argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 22);
  const VantorFiles files;
  File output(argv[2], files.context);
  try {  // a failure is told on the error stream by the File that met it
    output.open("wb");
    output.write(before.data(), before.size());
    if (!readAsVantor(files.context, argv[1], [&](ByteSpan span) { return output.write(span.data, span.size); })) {
      return 1;
    }
    output.close();
  } catch (const EMyException&) {
    return 1;
  }
  return 0;
}
