// 64-bit offsets on 32-bit hosts too: inputs such as disc images pass 2 GiB.
#define _FILE_OFFSET_BITS 64
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/file_view.h"
#include "platform/posix_portable.h"

namespace platform {

namespace {

// The view lent now, [viewStart, viewEnd), for the handler of SIGBUS: the
// system sends it for a page of a view that lies past the file's end, the
// file having been cut short since the view was made.
std::atomic<std::uintptr_t> viewStart{0};
std::atomic<std::uintptr_t> viewEnd{0};
std::atomic<bool> lost{false};
std::atomic<bool> probing{false};  // the handler is being tried out
std::atomic<bool> lent{false};     // one view at a time
std::uintptr_t pageSize = 0;
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free, "the signal handler reads these");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler writes it");

// This runs inside a signal handler: it makes system calls alone (mmap,
// sigaction, raise) and touches only the atomics above. A page of the view
// that was lost is replaced with zeros and the loss noted, and the access
// that met it goes on. Any other SIGBUS is a fault of the
// program's own and ends it, as it would have without this handler.
void onBusError(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (info->si_code == BUS_ADRERR && at >= viewStart.load() && at < viewEnd.load()) {
    void* page = reinterpret_cast<void*>(at & ~(pageSize - 1));
    if (mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      lost.store(true);
      return;
    }
  }
  if (probing.load()) {
    // Told a wrong place: the probe's page is mended, and no view is lent.
    const std::uintptr_t page = viewStart.load();
    if (mmap(reinterpret_cast<void*>(page), pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      return;
    }
  }
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // for one sent from outside; a fault meets the default again when the access is retried
}

// Whether the system tells the place of a lost page: a page of file past
// its end, met once. (An emulator has been seen to tell a wrong one.)
bool lossesTold(FileHandle file) {
  struct stat info;
  if (fstat(file, &info) != 0) return false;
  const off_t end = info.st_size - info.st_size % static_cast<off_t>(pageSize);
  void* probe = mmap(nullptr, 2 * pageSize, PROT_READ, MAP_PRIVATE, file, end);
  if (probe == MAP_FAILED) return false;
  const auto page = reinterpret_cast<std::uintptr_t>(probe) + pageSize;  // wholly past the end
  lost.store(false);
  viewStart.store(page);
  viewEnd.store(page + pageSize);
  probing.store(true);
  static_cast<void>(*reinterpret_cast<volatile const unsigned char*>(page + 1));
  probing.store(false);
  viewEnd.store(0);
  viewStart.store(0);
  munmap(probe, 2 * pageSize);
  const bool told = lost.load();
  lost.store(false);
  return told;
}

// Views are lent only once their loss can be told from a crash.
bool guardViews(FileHandle file) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  pageSize = static_cast<std::uintptr_t>(page);
  struct sigaction action = {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGBUS, &action, nullptr) == 0 && lossesTold(file);
}

}  // namespace

std::size_t viewAlignment() {
  static const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

FileView mapView(FileHandle file, std::int64_t offset, std::size_t size) {
  bool taken = false;
  if (size == 0 || !lent.compare_exchange_strong(taken, true)) return {};
  static const bool guarded = guardViews(file);
  if (!guarded) {
    lent.store(false);
    return {};
  }
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;  // its pages are entered at once, not met one fault at a time
#endif
  void* at = mmap(nullptr, size, PROT_READ, flags, file, static_cast<off_t>(offset));
  if (at == MAP_FAILED) {
    lent.store(false);
    return {};
  }
  lost.store(false);
  viewStart.store(reinterpret_cast<std::uintptr_t>(at));
  viewEnd.store(reinterpret_cast<std::uintptr_t>(at) + size);
  return {static_cast<const unsigned char*>(at), size};
}

void unmapView(FileView& view) {
  if (view.empty()) return;
  viewEnd.store(0);
  viewStart.store(0);
  munmap(const_cast<unsigned char*>(view.data), view.size);
  lost.store(false);
  lent.store(false);
  view = {};
}

bool viewLost() { return lost.load(); }

}  // namespace platform
