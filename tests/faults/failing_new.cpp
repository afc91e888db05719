// Global allocation for a test build of the program that can be made to fail:
// with VANTOR_FAIL_ALLOC=n the n-th allocation (counted from 1) throws
// std::bad_alloc, and the file named by VANTOR_FAIL_MARKER, when set, is
// created at that moment so the test can tell a run that never got that far.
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

void markFailure() {
  if (const char* marker = std::getenv("VANTOR_FAIL_MARKER")) {
    if (std::FILE* f = std::fopen(marker, "w")) std::fclose(f);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  if (++allocations == failingAllocation()) {
    markFailure();
    throw std::bad_alloc();
  }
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

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}

// Every form of delete is replaced too, so that a sanitizer sees malloc paired with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
