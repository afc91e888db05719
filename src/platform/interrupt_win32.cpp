#include "platform/interrupt.h"

#include <windows.h>

#include <mutex>

namespace platform {

namespace {

// The console runs its control handler in a thread of its own, so the
// watched paths are guarded by a lock rather than read as the POSIX signal
// handler reads them.
constexpr int kSlots = 8;
std::mutex lock;
const char* watched[kSlots] = {};

BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  removeWatchedTemporaries();
  // Hold the lock so that no new temporary starts, and let the system end
  // the run as Ctrl-C always does.
  lock.lock();
  return FALSE;
}

}  // namespace

void installInterruptCleanup() { SetConsoleCtrlHandler(onControl, TRUE); }

int watchTemporary(const char* path) {
  const std::lock_guard<std::mutex> guard(lock);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!watched[slot]) {
      watched[slot] = path;
      return slot;
    }
  }
  return -1;
}

void forgetTemporary(int slot) {
  const std::lock_guard<std::mutex> guard(lock);
  if (slot >= 0 && slot < kSlots) watched[slot] = nullptr;
}

void removeWatchedTemporaries() {
  const std::lock_guard<std::mutex> guard(lock);
  // A temporary is opened with FILE_SHARE_DELETE, so it can be deleted while
  // open: its name goes once the run's handles close as it ends.
  for (const char* path : watched) {
    if (path) DeleteFileA(path);
  }
}

}  // namespace platform
