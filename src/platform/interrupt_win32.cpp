#include <io.h>
#include <windows.h>

#include <mutex>

#include "platform/interrupt.h"
#include "platform/output_folder.h"

namespace platform {

namespace {

// The console runs its control handler in a thread of its own. The lock
// that guards make, move and remove temporaries is the one the handler
// takes, so that it never acts on a temporary the main thread is acting on.
std::mutex lock;
int guardDepth = 0;  // TemporaryGuards held; the outermost has the lock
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

// The status line shown on the console, if any, which the handler blanks
// out before the process ends; drawn and erased under its own lock, which
// the handler takes after the temporaries' one.
std::mutex statusLock;
HANDLE statusHandle = INVALID_HANDLE_VALUE;
std::size_t statusShown = 0;

// Straight to the console: the C runtime's stream may be locked by the
// thread the handler interrupts.
void eraseStatusNow() {
  if (statusShown == 0) return;
  static const char kBlanks[] = "\r                                                                ";
  DWORD written = 0;
  WriteFile(statusHandle, kBlanks, 1, &written, nullptr);
  for (std::size_t left = statusShown; left > 0;) {
    const DWORD part = static_cast<DWORD>(left < sizeof kBlanks - 2 ? left : sizeof kBlanks - 2);
    if (!WriteFile(statusHandle, kBlanks + 1, part, &written, nullptr) || written == 0) return;
    left -= written;
  }
  WriteFile(statusHandle, kBlanks, 1, &written, nullptr);
}

BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  // Taken for good: a temporary being made or moved is done first, and the
  // main thread never acts on one again.
  lock.lock();
  statusLock.lock();
  eraseStatusNow();
  removeAll();
  // Ended here, with the status the system's own handler gives, so that
  // nothing of the run goes on after its temporaries are gone.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void installInterruptCleanup() { SetConsoleCtrlHandler(onControl, TRUE); }

TemporaryGuard::TemporaryGuard() {
  if (guardDepth++ == 0) lock.lock();
}

TemporaryGuard::~TemporaryGuard() {
  if (--guardDepth == 0) lock.unlock();
}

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

StatusGuard::StatusGuard() { statusLock.lock(); }

StatusGuard::~StatusGuard() { statusLock.unlock(); }

void noteStatusShown(std::FILE* stream, std::size_t shown) {
  statusHandle = shown == 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  statusShown = shown;
}

}  // namespace platform
