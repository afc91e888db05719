#include "platform/interrupt.h"

#include <windows.h>

#include <mutex>

#include "platform/output_folder.h"

namespace platform {

namespace {

// The console runs its control handler in a thread of its own. The lock
// that guards make, move and remove temporaries is the one the handler
// takes, so that it never acts on a temporary the main thread is acting on.
std::mutex lock;
// A run has one temporary at a time, that of the one output it writes; the
// rest are spare. A temporary that found no slot would be left by an
// interruption, so there are more than a run can use.
constexpr int kSlots = 8;
struct Watched {
  const OutputFolder* folder;
  const char* name;
};
Watched watched[kSlots] = {};

void removeAll() {
  // A temporary is opened with FILE_SHARE_DELETE, so it can be deleted while
  // open: its name goes once the run's handles close as it ends.
  for (const Watched& slot : watched) {
    if (slot.name) slot.folder->removeNow(slot.name);
  }
}

BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  // Taken for good: a temporary being made or moved is done first, and the
  // main thread never acts on one again.
  lock.lock();
  removeAll();
  // Ended here, with the status the system's own handler gives, so that
  // nothing of the run goes on after its temporaries are gone.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void installInterruptCleanup() { SetConsoleCtrlHandler(onControl, TRUE); }

TemporaryGuard::TemporaryGuard() { lock.lock(); }

TemporaryGuard::~TemporaryGuard() { lock.unlock(); }

int watchTemporary(const OutputFolder& folder, const char* name) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!watched[slot].name) {
      watched[slot] = {&folder, name};
      return slot;
    }
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) watched[slot] = {};
}

void removeWatchedTemporaries() {
  const TemporaryGuard guard;
  removeAll();
}

}  // namespace platform
