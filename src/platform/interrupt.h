// Removing temporary files when the run is ended from outside: on POSIX by
// any signal that ends a process and means no fault of its own (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, ...), on Windows by Ctrl-C,
// Ctrl-Break or the console's closing. The run then ends as the
// interruption would have ended it.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

class OutputFolder;

// Installs the handlers (leaving alone a signal the caller ignores, as nohup
// asks) and makes a write beyond a file-size limit fail as a write instead
// of ending the run.
void installInterruptCleanup();

// Held while a watched temporary is made, moved or removed, and while it
// starts or stops being watched, so that an interruption never acts on it
// in the middle: on POSIX the ending signals wait until the guard goes; on
// Windows, where the console's handler runs in a thread of its own, the
// handler does. A guard may be held inside another: the outermost one
// decides, and an interruption waits until it goes.
class TemporaryGuard {
 public:
  TemporaryGuard();
  ~TemporaryGuard();
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;
};

// Inside a guard: has the file name in folder removed if the run is
// interrupted, until forgotten; folder and name must stay unchanged until
// then. Returns a slot for forgetTemporary, or -1 when too many are watched
// already.
int watchTemporary(const OutputFolder& folder, const char* name);
void forgetTemporary(int slot);

// What an interruption does to the watched files, without ending the run: for tests.
void removeWatchedTemporaries();

// Held while the status line is drawn or erased, so that an interruption,
// which erases it before the run ends, never meets it half drawn: on POSIX
// the ending signals wait until the guard goes; on Windows the handler does.
// May be held inside a TemporaryGuard, not the other way round.
class StatusGuard {
 public:
  StatusGuard();
  ~StatusGuard();
  StatusGuard(const StatusGuard&) = delete;
  StatusGuard& operator=(const StatusGuard&) = delete;
};

// Inside a StatusGuard: an interruption now blanks out the first shown
// columns of the row where the status line is drawn on stream, a terminal
// (0: none is shown).
void noteStatusShown(std::FILE* stream, std::size_t shown);

}  // namespace platform
