// 64-bit offsets on 32-bit hosts too: inputs such as disc images pass 2 GiB.
#define _FILE_OFFSET_BITS 64

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/file_handle.h"

static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

namespace platform {

namespace {

// What one call moves at most: a count past SSIZE_MAX is the system's to
// define, and Linux moves at most this much a call anyway.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

// A regular file's length; -1 for anything else.
std::int64_t sizeIfRegular(const struct stat& info) { return S_ISREG(info.st_mode) ? info.st_size : -1; }

}  // namespace

// POSIX lets a directory be opened for reading; the one look at the file
// treats it as the failure it is on Windows.
FileHandle openFile(const std::string& path, std::int64_t& size, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return kNoFile;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    size = -1;
  } else if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    error = EISDIR;
    return kNoFile;
  } else {
    size = sizeIfRegular(info);
  }
  return fd;
}

// A signal whose handler returns, and a pipe or FIFO that has less than
// asked for, end a read early; the rest is read on.
std::size_t readFile(FileHandle file, unsigned char* into, std::size_t n, int& error) {
  error = 0;
  std::size_t got = 0;
  while (got < n) {
    const ssize_t part = ::read(file, into + got, std::min(n - got, kMostPerCall));
    if (part > 0) {
      got += static_cast<std::size_t>(part);
    } else if (part == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  return got;
}

bool writeFile(FileHandle file, const unsigned char* from, std::size_t n, int& error) {
  while (n > 0) {
    const ssize_t put = ::write(file, from, std::min(n, kMostPerCall));
    if (put > 0) {
      from += put;
      n -= static_cast<std::size_t>(put);
    } else if (put == 0 || errno != EINTR) {
      // A write that takes nothing and says nothing would be tried forever.
      error = put == 0 ? EIO : errno;
      return false;
    }
  }
  return true;
}

bool writeFileGathered(FileHandle file, const unsigned char* first, std::size_t firstN, const unsigned char* second,
                       std::size_t secondN, int& error) {
  while (firstN > 0 && firstN + secondN <= kMostPerCall) {
    iovec parts[2] = {{const_cast<unsigned char*>(first), firstN}, {const_cast<unsigned char*>(second), secondN}};
    const ssize_t put = ::writev(file, parts, 2);
    if (put <= 0) {
      if (put < 0 && errno == EINTR) continue;
      error = put == 0 ? EIO : errno;
      return false;
    }
    const std::size_t fromFirst = std::min(static_cast<std::size_t>(put), firstN);
    first += fromFirst;
    firstN -= fromFirst;
    second += static_cast<std::size_t>(put) - fromFirst;
    secondN -= static_cast<std::size_t>(put) - fromFirst;
  }
  // What is left, or too much for one call, goes in plain writes.
  return writeFile(file, first, firstN, error) && writeFile(file, second, secondN, error);
}

std::int64_t seekFile(FileHandle file, std::int64_t offset, int whence, int& error) {
  const off_t at = ::lseek(file, static_cast<off_t>(offset), whence);
  if (at < 0) error = errno;
  return at;
}

std::int64_t regularFileSize(FileHandle file) {
  struct stat info;
  return fstat(file, &info) == 0 ? sizeIfRegular(info) : -1;
}

// A close that fails has still let the descriptor go (Linux, and POSIX
// from 2024): it is never closed again.
bool closeFile(FileHandle file, int& error) {
  if (::close(file) == 0) return true;
  error = errno;
  return false;
}

}  // namespace platform
