#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

namespace platform {

namespace {

// The handler reads these; a path is set before its file exists and cleared
// before its memory goes.
constexpr int kSlots = 8;
std::atomic<const char*> watched[kSlots];
static_assert(std::atomic<const char*>::is_always_lock_free, "the signal handler reads these");

void onInterrupt(int signal) {
  removeWatchedTemporaries();
  // End as the signal would have, so the caller sees 128 + its number.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

void installInterruptCleanup() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);  // the write then fails with EFBIG
}

int watchTemporary(const char* path) {
  for (int slot = 0; slot < kSlots; ++slot) {
    const char* none = nullptr;
    if (watched[slot].compare_exchange_strong(none, path)) return slot;
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) watched[slot].store(nullptr);
}

void removeWatchedTemporaries() {
  // Only async-signal-safe calls: this runs inside a signal handler.
  for (int slot = 0; slot < kSlots; ++slot) {
    if (const char* path = watched[slot].load()) unlink(path);
  }
}

}  // namespace platform
