// What the floor programs write goes out whole, as vantor's writes do.
#pragma once

#include <unistd.h>

#include <cstddef>

// True once all n bytes are written; false on a failed write (errno says why).
inline bool writeAll(int fd, const unsigned char* from, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, from, n);
    if (put <= 0) return false;
    from += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}
