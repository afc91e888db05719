// Removing temporary files when the run is interrupted: by SIGINT, SIGTERM or
// SIGHUP on POSIX, by Ctrl-C or Ctrl-Break on the Windows console. The run
// then ends as the interruption would have ended it.
#pragma once

namespace platform {

// Installs the handlers (leaving alone a signal the caller ignores, as nohup
// asks) and makes a write beyond a file-size limit fail as a write instead
// of ending the run.
void installInterruptCleanup();

// Removes path if the run is interrupted, until forgotten. path must stay
// valid and unchanged until then. Returns a slot for forgetTemporary, or -1
// when too many are watched already.
int watchTemporary(const char* path);
void forgetTemporary(int slot);

// What an interruption does to the watched files, without ending the run: for tests.
void removeWatchedTemporaries();

}  // namespace platform
