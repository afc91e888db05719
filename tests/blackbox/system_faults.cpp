// Preloaded into the program by the black-box suites (LD_PRELOAD) to make the
// system fail where no file system here fails on request, and to make
// foreseeable what the system's random source gives, and to show the threads
// it starts. Each variable but the last holds a number; unset or 0 changes
// nothing.
//   VANTOR_REFUSE_UNNAMED  open() or openat() of a file with no name (O_TMPFILE) fails
//                          with that errno value, as on a file system
//                          without such files.
//   VANTOR_FAIL_CLOSE      close() of a descriptor open for writing closes
//                          it, then fails with that errno value, as a
//                          deferred write error (NFS, quota) shows.
//   VANTOR_SLOW_CLOSE      close() of a descriptor open for writing first
//                          sleeps that many milliseconds, so that a case can
//                          send a signal between an output's link and move.
//   VANTOR_RANDOM_FROM     getentropy() gives that number, then the next
//                          one, and so on, as 32-bit words, so that a case
//                          knows the temporary names the program will try.
//   VANTOR_FAIL_LINK_BY_DESCRIPTOR
//                          linkat() of a descriptor (AT_EMPTY_PATH) fails
//                          with that errno value, as kernels before 6.10 refuse
//                          it to a user without CAP_DAC_READ_SEARCH.
//   VANTOR_FAIL_RENAME     renameat() fails with that errno value, as an
//                          append-only folder, a quota or a network share may.
//   VANTOR_FAIL_REMOVE     unlinkat() fails with that errno value, as in an
//                          append-only folder.
//   VANTOR_SLOW_REMOVE     unlinkat() first sleeps that many milliseconds, so
//                          that a case can send a signal while the program's
//                          interruption handler removes a temporary.
//   VANTOR_THREADS_FAIL    pthread_create() fails with EAGAIN once that many
//                          threads have started (-1: from the first), as
//                          under a limit on processes.
//   VANTOR_THREADS_SEEN    a path: each thread the program starts adds a
//                          line to that file.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

long long chosen(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::strtoll(text, nullptr, 0) : 0;
}

int chosenError(const char* name) { return static_cast<int>(chosen(name)); }

// Sleeps that many milliseconds, signals whose handlers return or not.
void pause(long long milliseconds) {
  struct timespec left = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode argument is there only for a file that may be created.
mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

// Whether an open with these flags is refused, with errno set.
bool refused(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE) return false;
  const int error = chosenError("VANTOR_REFUSE_UNNAMED");
  if (error != 0) errno = error;
  return error != 0;
}

}  // namespace

// The program asks for 64-bit offsets, so its open() is open64() and its
// openat() openat64(); open() and openat() are the same functions here.
extern "C" int open64(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return refused(flags) ? -1 : real(path, flags, mode);
}
extern "C" int open(const char* path, int flags, ...) __attribute__((alias("open64")));

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return refused(flags) ? -1 : real(folder, path, flags, mode);
}
extern "C" int openat(int folder, const char* path, int flags, ...) __attribute__((alias("openat64")));

extern "C" int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  const long long slow = chosen("VANTOR_SLOW_CLOSE");
  if (slow > 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) pause(slow);
  const int error = chosenError("VANTOR_FAIL_CLOSE");
  const bool writing = error != 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
  const int closed = real(fd);
  if (!writing) return closed;
  errno = error;
  return -1;
}

extern "C" int getentropy(void* buffer, std::size_t length) {
  static const auto real = next<int (*)(void*, std::size_t)>("getentropy");
  static std::uint32_t word = static_cast<std::uint32_t>(chosen("VANTOR_RANDOM_FROM"));
  if (word == 0) return real(buffer, length);
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t at = 0; at < length; at += sizeof word, ++word) {
    std::memcpy(bytes + at, &word, length - at < sizeof word ? length - at : sizeof word);
  }
  return 0;
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int error = (flags & AT_EMPTY_PATH) ? chosenError("VANTOR_FAIL_LINK_BY_DESCRIPTOR") : 0;
  if (error == 0) return real(fromFolder, from, toFolder, to, flags);
  errno = error;
  return -1;
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  const int error = chosenError("VANTOR_FAIL_RENAME");
  if (error == 0) return real(fromFolder, from, toFolder, to);
  errno = error;
  return -1;
}

// Called from the program's signal handler too: nothing here but getenv,
// strtoll and nanosleep, which take no lock.
extern "C" int unlinkat(int folder, const char* path, int flags) {
  static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
  const long long slow = chosen("VANTOR_SLOW_REMOVE");
  if (slow > 0) pause(slow);
  const int error = chosenError("VANTOR_FAIL_REMOVE");
  if (error == 0) return real(folder, path, flags);
  errno = error;
  return -1;
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = next<Create>("pthread_create");
  static int started = 0;  // the program starts its threads from one thread
  const long long allowed = chosen("VANTOR_THREADS_FAIL");
  if (allowed != 0 && started >= (allowed < 0 ? 0 : allowed)) return EAGAIN;
  const int made = real(thread, attributes, start, argument);
  if (made == 0) ++started;
  const char* seen = std::getenv("VANTOR_THREADS_SEEN");
  if (made == 0 && seen && *seen) {
    const int fd = open64(seen, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const ssize_t written = write(fd, "thread\n", 7);
      static_cast<void>(written);
      close(fd);
    }
  }
  return made;
}
