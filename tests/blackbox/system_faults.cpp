// Preloaded into the program by the black-box suites (LD_PRELOAD) to make the
// system fail where no file system here fails on request. Each variable holds
// an errno value; unset or 0 changes nothing.
//   VANTOR_REFUSE_UNNAMED  open() of a file with no name (O_TMPFILE) fails
//                          with it, as on a file system without such files.
//   VANTOR_FAIL_CLOSE      fclose() of a stream open for writing closes it,
//                          then fails with it, as a deferred write error
//                          (NFS, quota) shows.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

int chosenError(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : 0;
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode argument is there only for a file that may be created.
mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

// The program asks for 64-bit offsets, so its open() is open64(); open() is
// the same function here.
extern "C" int open64(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (const int error = chosenError("VANTOR_REFUSE_UNNAMED")) {
      errno = error;
      return -1;
    }
  }
  return real(path, flags, mode);
}
extern "C" int open(const char* path, int flags, ...) __attribute__((alias("open64")));

extern "C" int fclose(std::FILE* stream) {
  static const auto real = next<int (*)(std::FILE*)>("fclose");
  const int error = chosenError("VANTOR_FAIL_CLOSE");
  const bool writing = error != 0 && (fcntl(fileno(stream), F_GETFL) & O_ACCMODE) != O_RDONLY;
  const int closed = real(stream);
  if (!writing) return closed;
  errno = error;
  return EOF;
}
