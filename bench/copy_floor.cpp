// The floor of a copy by a program that reads what it writes: reads FILE
// through vantor's File, in the same spans from the same views or buffer
// loads, and writes its bytes to OUT at the distance an output stands from
// its input (the MIDI prologue is longer than the header it stands for),
// through a page-aligned buffer filled by 64-byte moves and written in whole
// blocks, as vantor's outputs are. Nothing is searched or converted, so
// vantor cannot copy faster; the benchmark shows vantor's copy against it
// beside `cp`, which copies inside the system without reading.
//
//   copy_floor FILE OUT [DISTANCE]   DISTANCE in bytes, 22 by default
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio/buffer_pool.h"
#include "fileio/file.h"
#include "read_as_vantor.h"
#include "write_all.h"

namespace {

void moveBytes(unsigned char* to, const unsigned char* from, std::size_t n) {
  constexpr std::size_t kStep = 64;
  for (; n >= kStep; n -= kStep, to += kStep, from += kStep) std::memcpy(to, from, kStep);
  std::memcpy(to, from, n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: copy_floor FILE OUT [DISTANCE]\n");
    return 2;
  }
  const std::size_t distance = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 22;
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    std::perror(argv[2]);
    return 1;
  }
  const std::size_t size = FileContext::kDefaultBufferSize;
  const Buffer held(size);
  std::size_t heldBytes = distance % size;
  std::memset(held.data(), 0, heldBytes);
  bool written = true;
  const bool read = readAsVantor(argv[1], [&](ByteSpan span) {
    for (std::size_t at = 0; at < span.size;) {
      const std::size_t take = std::min(span.size - at, size - heldBytes);
      moveBytes(held.data() + heldBytes, span.data + at, take);
      heldBytes += take;
      at += take;
      if (heldBytes == size) {
        if (!(written = writeAll(out, held.data(), size))) return false;
        heldBytes = 0;
      }
    }
    return true;
  });
  if (!written) return std::perror(argv[2]), 1;
  if (!read) return 1;
  if (!writeAll(out, held.data(), heldBytes) || ::close(out) != 0) return std::perror(argv[2]), 1;
  return 0;
}
