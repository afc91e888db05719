// Global allocation for a test build of the program that can be made to fail:
// with VANTOR_FAIL_ALLOC=n the n-th allocation (counted from 1) throws
// std::bad_alloc, and the file named by VANTOR_FAIL_MARKER, when set, is
// created at that moment so the test can tell a run that never got that far;
// it holds "aligned" when the allocation failed was an aligned one, which
// count and fail alike.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

long long failingAllocation() {
  static const long long n = [] {
    const char* text = std::getenv("VANTOR_FAIL_ALLOC");
    return text ? std::atoll(text) : 0;
  }();
  return n;
}

long long allocations = 0;

void markFailure(const char* kind) {
  if (const char* marker = std::getenv("VANTOR_FAIL_MARKER")) {
    if (std::FILE* f = std::fopen(marker, "w")) {
      std::fputs(kind, f);
      std::fclose(f);
    }
  }
}

// Counts one allocation; throws when it is the one to fail.
void count(const char* kind) {
  if (++allocations == failingAllocation()) {
    markFailure(kind);
    throw std::bad_alloc();
  }
}

// An aligned block is cut from a larger one from malloc, whose address is
// kept just before it for the delete: the same on every C runtime.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  count("aligned");
  const std::size_t align = static_cast<std::size_t>(alignment);
  void* raw = std::malloc(size + align + sizeof(void*));
  if (!raw) throw std::bad_alloc();
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  void** aligned = reinterpret_cast<void**>((start + align - 1) & ~(std::uintptr_t{align} - 1));
  aligned[-1] = raw;
  return aligned;
}

void releaseAligned(void* p) noexcept {
  if (p) std::free(static_cast<void**>(p)[-1]);
}

}  // namespace

void* operator new(std::size_t size) {
  count("");
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }

// Every form of delete is replaced too, so that a sanitizer sees malloc paired with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, align);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, align, tag);
}

void operator delete(void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(p); }
