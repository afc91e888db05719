#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/interrupt.h"
#include "platform/output_folder.h"
#include "platform/posix_portable.h"

namespace platform {

namespace {

// The signals that end a process from outside: a person (Ctrl-C, Ctrl-\),
// another program (kill, a closed pipe, timers), a limit (CPU time) or the
// system (hang-up, power). The fault signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGABRT, SIGSYS) mean a bug and keep their default
// action; SIGXFSZ is ignored, so that a write past a size limit fails like
// any other.
constexpr int kEnding[] = {
    SIGHUP,  SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
#ifdef SIGIO
    SIGIO,
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

sigset_t ending;     // those of kEnding the handler took
int guardDepth = 0;  // TemporaryGuards held; the signals are blocked by the outermost
sigset_t beforeGuard;

// The handler reads these; a slot's folder is set before its name, and its
// name cleared first, all inside a guard.
// A run has one temporary at a time, that of the one output it writes; the
// rest are spare. A temporary that found no slot would be left by an
// interruption, so there are more than a run can use.
constexpr int kSlots = 8;
struct Watched {
  std::atomic<const OutputFolder*> folder{nullptr};
  std::atomic<const char*> name{nullptr};
};
Watched watched[kSlots];
static_assert(std::atomic<const char*>::is_always_lock_free, "the signal handler reads these");
static_assert(std::atomic<const OutputFolder*>::is_always_lock_free, "the signal handler reads these");

// Only async-signal-safe calls: this runs inside a signal handler.
void removeAll() {
  for (Watched& slot : watched) {
    const char* name = slot.name.load();
    const OutputFolder* folder = slot.folder.load();
    if (name && folder) folder->removeNow(name);
  }
}

// The status line shown on the terminal, if any: what the handler blanks
// out, so that the shell's prompt starts on a clean line.
std::atomic<int> statusFd{-1};
std::atomic<std::size_t> statusShown{0};
int statusDepth = 0;  // StatusGuards held; the signals are blocked by the outermost
sigset_t beforeStatus;
static_assert(std::atomic<std::size_t>::is_always_lock_free, "the signal handler reads it");

// Only async-signal-safe calls: this runs inside a signal handler.
void eraseStatusNow() {
  const std::size_t shown = statusShown.load();
  const int fd = statusFd.load();
  if (shown == 0 || fd < 0) return;
  static const char kBlanks[] = "\r                                                                ";
  if (write(fd, kBlanks, 1) != 1) return;
  for (std::size_t left = shown; left > 0;) {
    const std::size_t part = left < sizeof kBlanks - 2 ? left : sizeof kBlanks - 2;
    const ssize_t written = write(fd, kBlanks + 1, part);
    if (written <= 0) return;
    left -= static_cast<std::size_t>(written);
  }
  if (write(fd, kBlanks, 1) != 1) return;
}

void onEndingSignal(int signal) {
  eraseStatusNow();
  removeAll();
  // End as the signal would have, so the caller sees 128 + its number: the
  // default action, raised again once this signal is let through.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Still here: the first process of a PID namespace (PID 1 in a
  // container), which a signal's default action does not end.
  _exit(128 + signal);
}

}  // namespace

void installInterruptCleanup() {
  sigemptyset(&ending);
  for (int signal : kEnding) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    sigaddset(&ending, signal);
  }
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  // One ending signal at a time: a second waits while the first cleans up.
  action.sa_mask = ending;
  for (int signal : kEnding) {
    if (sigismember(&ending, signal) == 1) sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);  // the write then fails with EFBIG
}

// The guards set the calling thread's mask (pthread_sigmask): sigprocmask is
// unspecified once the process has threads (the workers that decode images).
TemporaryGuard::TemporaryGuard() {
  if (guardDepth++ == 0) pthread_sigmask(SIG_BLOCK, &ending, &beforeGuard);
}

TemporaryGuard::~TemporaryGuard() {
  if (--guardDepth == 0) pthread_sigmask(SIG_SETMASK, &beforeGuard, nullptr);
}

int watchTemporary(const OutputFolder& folder, const char* name) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (watched[slot].name.load()) continue;
    watched[slot].folder.store(&folder);
    watched[slot].name.store(name);
    return slot;
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  watched[slot].name.store(nullptr);
  watched[slot].folder.store(nullptr);
}

void removeWatchedTemporaries() {
  const TemporaryGuard guard;
  removeAll();
}

StatusGuard::StatusGuard() {
  if (statusDepth++ == 0) pthread_sigmask(SIG_BLOCK, &ending, &beforeStatus);
}

StatusGuard::~StatusGuard() {
  if (--statusDepth == 0) pthread_sigmask(SIG_SETMASK, &beforeStatus, nullptr);
}

void noteStatusShown(std::FILE* stream, std::size_t shown) {
  statusFd.store(shown == 0 ? -1 : fileno(stream));
  statusShown.store(shown);
}

}  // namespace platform
