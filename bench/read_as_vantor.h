// What the limit and floor programs read, they read as vantor reads an
// input: through its File, in the same spans from the same views of a long
// file or buffer loads of a short one; and what they write, they write as
// vantor writes an output, through another File of the same context.
#pragma once

#include <cstdio>

#include "fileio/buffer_pool.h"
#include "fileio/byte_source.h"
#include "fileio/file.h"
#include "fileio/my_exception.h"
#include "text/console.h"

// The Files' context of a run of vantor: the system's files, buffers kept
// for the run, failures told on the error stream.
struct VantorFiles {
  Console console{stdout, stderr};
  BufferPool buffers;
  FileContext context{systemStorage(), console, buffers};
};

// Hands each span of the file at path to take, which returns false to stop.
// False when the file could not be read, or take failed as a File does
// (either has said why on the error stream) or stopped.
template <class Take>
bool readAsVantor(const FileContext& context, const char* path, Take take) {
  File input(path, context);
  try {
    input.open("rb");
    for (ByteSpan span = input.readAhead(); !span.empty(); span = input.readAhead()) {
      if (!take(span)) return false;
      input.consume(span.size);
    }
  } catch (const EMyException&) {
    return false;
  }
  return true;
}
