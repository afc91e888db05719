// Running out of memory while the argument list is built must end the run
// with its message and status 1, never as an escaped failure. Every
// allocation is failed in turn through a replaced operator new.
#include "platform/no_space.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "cli/run_loop.h"
#include "cli/wildcard.h"
#include "platform/arguments.h"
#include "platform/command_line.h"
#include "test_support.h"

namespace {
// Those of the test's own thread: other tests allocate on worker threads too.
thread_local long allocations = 0;        // counted since the last reset
thread_local long failingAllocation = 0;  // the one that fails; 0: none
}  // namespace

void* operator new(std::size_t size) {
  if (++allocations == failingAllocation) {
    failingAllocation = 0;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// GCC takes the free of what this operator new gave for a mismatch once the
// counters are per thread; they are the pair that replaces the library's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (zlib allocates through them), so that what they
// hand out is released by the delete above: the sanitizers' own would not match it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// How many allocations f makes.
template <class F>
long allocationsOf(F&& f) {
  allocations = 0;
  f();
  return allocations;
}

// Runs f with its nth allocation failing; returns the ENoSpace message, or
// "<none>" when f finished. A std::bad_alloc that escapes fails the test.
template <class F>
std::string messageWhenAllocationFails(long n, F&& f) {
  allocations = 0;
  failingAllocation = n;
  const char* message = "<none>";
  try {
    f();
  } catch (const platform::ENoSpace& e) {
    message = e.what();
  } catch (const std::bad_alloc&) {
    message = "<escaped std::bad_alloc>";
  }
  failingAllocation = 0;
  return message;
}

const std::string kLong(40, 'x');  // too long to be stored inside a string object

TEST(NoSpace, EveryAllocationOfTheSplitterIsReported) {
  const std::string line = "vantor " + kLong + " \"" + kLong + " y\" *.seq";
  const long count = allocationsOf([&] { platform::splitCommandLine(line, isShiftJisLead); });
  std::set<std::string> seen;
  for (long n = 1; n <= count; ++n) {
    seen.insert(messageWhenAllocationFails(n, [&] { platform::splitCommandLine(line, isShiftJisLead); }));
  }
  EXPECT_EQ(seen, (std::set<std::string>{platform::kNoSpaceForArgument, platform::kNoSpaceForVector}));
}

TEST(NoSpace, EveryAllocationOfTheExpansionIsReported) {
  const std::vector<platform::Argument> args = {{kLong}, {kLong + "*", true}, {kLong + "?", true}};
  const DirSearch search = [](const std::string&, const std::string& namePattern) {
    std::vector<platform::DirEntry> entries;
    if (namePattern.back() == '*') entries = {{kLong + "1"}, {kLong + "2"}};
    return entries;
  };
  const auto expand = [&] { expandArguments(args, search, isShiftJisLead); };
  const long count = allocationsOf(expand);
  std::set<std::string> seen;
  for (long n = 1; n <= count; ++n) seen.insert(messageWhenAllocationFails(n, expand));
  EXPECT_EQ(seen, (std::set<std::string>{platform::kNoSpaceForArgument, platform::kNoSpaceForVector}));
}

TEST(NoSpace, RunEndsWithStatusOneAndTheMessage) {
  std::string program = "vantor", input = kLong + ".none", pattern = kLong + "*.none";
  char* argv[] = {&program[0], &input[0], &pattern[0], nullptr};
  // Only the building of the argument list, as runMain does it.
  const long count =
      allocationsOf([&] { expandArguments(platform::commandLineArguments(3, argv), platform::searchDirectory); });
  ASSERT_GT(count, 0);
  for (long n = 1; n <= count; ++n) {
    testing::internal::CaptureStderr();
    allocations = 0;
    failingAllocation = n;
    const int status = runMain(3, argv);
    failingAllocation = 0;
    std::string error = testing::internal::GetCapturedStderr();
    for (std::size_t cr; (cr = error.find('\r')) != std::string::npos;) error.erase(cr, 1);
    EXPECT_EQ(status, kExitNoSpace) << "allocation " << n;
    EXPECT_TRUE(error == std::string("\n") + platform::kNoSpaceForVector + "\n" ||
                error == std::string("\n") + platform::kNoSpaceForArgument + "\n" ||
                error == std::string("\n") + platform::kNoSpaceForCopy + "\n" ||
                error == std::string("\n") + platform::kNoSpaceForProgramPath + "\n")
        << "allocation " << n << ": " << error;
  }
}

}  // namespace
