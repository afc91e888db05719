// Preloaded into the program (LD_PRELOAD) by the one case of an input cut
// short while it is read: mmap() of a regular file longer than
// VANTOR_CUT_VIEWED bytes from its start maps it, then cuts the file to that
// length, as another program may meanwhile. A library of its own, since a sanitizer's
// runtime loaded after it maps memory before it could find the real mmap().
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" void* mmap64(void* at, std::size_t length, int protection, int flags, int fd, off_t offset) {
  static const auto real =
      reinterpret_cast<void* (*)(void*, std::size_t, int, int, int, off_t)>(dlsym(RTLD_NEXT, "mmap64"));
  void* mapped = real(at, length, protection, flags, fd, offset);
  const char* text = std::getenv("VANTOR_CUT_VIEWED");
  const long long cut = text ? std::strtoll(text, nullptr, 0) : 0;
  struct stat info;
  if (mapped != MAP_FAILED && cut > 0 && fd >= 0 && offset == 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size > cut) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (truncate(self, cut) != 0) std::abort();  // the case would show nothing
  }
  return mapped;
}
extern "C" void* mmap(void*, std::size_t, int, int, int, off_t) __attribute__((alias("mmap64")));
