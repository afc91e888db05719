/*
 * Counts the cores open to the process, and blocks signals in the calling thread while a
 * SignalsBlocked lives. Its constructor and destructor must run on the same thread, since the mask
 * belongs to that thread.
 */
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/threads.h"

namespace platform {

static_assert(sizeof(sigset_t) <= 256, "SignalsBlocked keeps a sigset_t");

#ifdef __linux__
unsigned usableCores() {
  // Grown until the kernel's mask fits: a machine may have more than
  // CPU_SETSIZE cores.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) return 1;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    // Fails when the set is smaller than the kernel's mask, so the next pass doubles it.
    if (sched_getaffinity(0, size, set) == 0) {
      const int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return count > 0 ? static_cast<unsigned>(count) : 1;
    }
    CPU_FREE(set);
  }
  return 1;
}
#else
unsigned usableCores() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}
#endif

SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(before_));
}

// Puts back the saved mask rather than unblocking all, so signals blocked earlier stay blocked and
// objects can nest.
SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(before_), nullptr); }

}  // namespace platform
