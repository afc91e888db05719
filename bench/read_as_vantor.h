// What the limit and floor programs read, they read as vantor reads an
// input: through its File, in the same spans from the same views of a long
// file or buffer loads of a short one.
#pragma once

#include <cstdio>

#include "fileio/buffer_pool.h"
#include "fileio/byte_source.h"
#include "fileio/file.h"
#include "fileio/my_exception.h"
#include "text/console.h"

// Hands each span of the file at path to take, which returns false to stop.
// False when the file could not be read (File has said why on the error
// stream) or take stopped.
template <class Take>
bool readAsVantor(const char* path, Take take) {
  Console console(stdout, stderr);
  BufferPool buffers;
  File input(path, FileContext{systemStorage(), console, buffers});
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
