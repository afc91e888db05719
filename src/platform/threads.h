// What the worker threads of a run need from the system: how many cores the
// process may run on, and a way to start threads that never take a signal.
// One implementation per platform: threads_posix.cpp, threads_win32.cpp.
#pragma once

namespace platform {

// The cores this process may run on (its affinity, which taskset or a
// container narrows), not the machine's; at least 1.
unsigned usableCores();

// Held while worker threads are started: they inherit the calling thread's
// signal mask, so with every signal blocked here a signal is only ever
// taken by the main thread, where the interruption cleanup runs. The
// calling thread's own mask comes back when the guard goes. Nothing to do
// on Windows, where no signal interrupts a thread.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  alignas(8) unsigned char before_[256];  // the caller's sigset_t
};

}  // namespace platform
