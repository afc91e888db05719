// The ordered jobs: results back in the order the jobs were started whatever
// their workers and durations, never more jobs out than asked, a failure
// coming back at its place in order, and no thread at all without workers.
#include "convert/ordered_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

struct Job {
  int input = 0;
  int sleepMicroseconds = 0;
  long output = 0;
};

long expected(int input) { return static_cast<long>(input) * input + 7; }

void work(Job& job) {
  if (job.sleepMicroseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(job.sleepMicroseconds));
  job.output = expected(job.input);
}

struct Shape {
  unsigned workers;
  std::size_t inFlight;
};
const Shape kShapes[] = {{0, 1}, {0, 5}, {1, 1}, {1, 4}, {2, 3}, {4, 16}, {8, 3}, {16, 64}};

TEST(OrderedJobsTest, ResultsComeBackInOrderWhateverTheWorkersAndDurations) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE("workers " + std::to_string(shape.workers) + ", in flight " + std::to_string(shape.inFlight));
    std::mt19937 random(shape.workers * 100 + static_cast<unsigned>(shape.inFlight));
    std::uniform_int_distribution<int> duration(0, 300);
    std::atomic<int> out{0};
    std::atomic<int> mostOut{0};
    OrderedJobs<Job> jobs(shape.workers, shape.inFlight, [&](Job& job, unsigned worker) {
      EXPECT_LT(worker, std::max(shape.workers, 1u));
      const int now = ++out;
      for (int most = mostOut.load(); now > most && !mostOut.compare_exchange_weak(most, now);) {
      }
      work(job);
      --out;
    });
    EXPECT_EQ(jobs.workers(), shape.workers);
    constexpr int kJobs = 400;
    int started = 0;
    int taken = 0;
    while (taken < kJobs) {
      for (; started < kJobs && !jobs.full(); ++started) {
        Job& job = jobs.next();
        job.input = started;
        job.sleepMicroseconds = duration(random);
        jobs.start();
      }
      ASSERT_LE(static_cast<std::size_t>(started - taken), shape.inFlight);
      ASSERT_FALSE(jobs.empty());
      EXPECT_EQ(jobs.oldest().input, taken);
      EXPECT_EQ(jobs.oldest().output, expected(taken));
      jobs.release();
      ++taken;
    }
    EXPECT_TRUE(jobs.empty());
    // Never more at work at once than there are workers or jobs out.
    EXPECT_LE(static_cast<std::size_t>(mostOut.load()),
              std::max<std::size_t>(1, std::min<std::size_t>(shape.workers, shape.inFlight)));
  }
}

TEST(OrderedJobsTest, TheFirstFailureInOrderComesBackAtItsPlace) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE("workers " + std::to_string(shape.workers));
    // Job 60 fails quickly, job 37 slowly: 37's failure is the one seen,
    // after every job before it.
    OrderedJobs<Job> jobs(shape.workers, shape.inFlight, [](Job& job, unsigned) {
      if (job.input == 37) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        throw std::runtime_error("job 37");
      }
      if (job.input == 60) throw std::runtime_error("job 60");
      work(job);
    });
    int started = 0;
    int taken = 0;
    std::string failure;
    while (failure.empty() && taken < 100) {
      for (; started < 100 && !jobs.full(); ++started) {
        jobs.next().input = started;
        jobs.start();
      }
      try {
        EXPECT_EQ(jobs.oldest().output, expected(taken));
      } catch (const std::runtime_error& error) {
        failure = error.what();
        break;
      }
      jobs.release();
      ++taken;
    }
    EXPECT_EQ(failure, "job 37");
    EXPECT_EQ(taken, 37);
    // Left with jobs out: the workers are stopped and joined as it goes.
  }
}

TEST(OrderedJobsTest, EachWorkerHasItsOwnNumberAndNoWorkersMeansTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  {
    std::vector<std::thread::id> seen;
    OrderedJobs<Job> jobs(0, 4, [&](Job&, unsigned worker) {
      EXPECT_EQ(worker, 0u);
      seen.push_back(std::this_thread::get_id());
    });
    for (int i = 0; i < 4; ++i) jobs.start();
    EXPECT_TRUE(jobs.full());
    for (const std::thread::id& id : seen) EXPECT_EQ(id, caller);
    EXPECT_EQ(seen.size(), 4u);
  }
  {
    // What belongs to a worker is touched by that worker alone (the
    // ThreadSanitizer build sees it), and none is the caller.
    constexpr unsigned kWorkers = 6;
    std::vector<long> perWorker(kWorkers, 0);
    std::vector<std::thread::id> ids(kWorkers);
    OrderedJobs<Job> jobs(kWorkers, 24, [&](Job& job, unsigned worker) {
      perWorker[worker] += job.input;
      ids[worker] = std::this_thread::get_id();
    });
    long sum = 0;
    for (int i = 0; i < 1000; ++i) {
      if (jobs.full()) {
        jobs.oldest();
        jobs.release();
      }
      jobs.next().input = i;
      jobs.start();
      sum += i;
    }
    while (!jobs.empty()) {
      jobs.oldest();
      jobs.release();
    }
    long total = 0;
    for (unsigned worker = 0; worker < kWorkers; ++worker) {
      total += perWorker[worker];
      if (perWorker[worker] != 0) {
        EXPECT_NE(ids[worker], caller);
      }
    }
    EXPECT_EQ(total, sum);
  }
}

TEST(OrderedJobsTest, PlansOneWorkerPerCoreWithinTheMemoryGiven) {
  struct Case {
    unsigned cores;
    std::size_t perWorker, perJob, budget;
    unsigned workers;
    std::size_t inFlight;
  };
  constexpr std::size_t kMiB = 1 << 20;
  const Case cases[] = {
      {1, 40000, 40000, 32 * kMiB, 0, 1},  // one core: the caller's thread alone
      {0, 40000, 40000, 32 * kMiB, 0, 1},
      {2, 40000, 40000, 32 * kMiB, 2, 16},  // small hunks: 8 in flight per worker
      {15, 40000, 40000, 32 * kMiB, 15, 120},
      {64, 40000, 40000, 32 * kMiB, 16, 128},      // at most 16 workers
      {16, 2 * kMiB, 2 * kMiB, 32 * kMiB, 5, 11},  // big hunks: fewer workers, within the budget
      {4, 16 * kMiB, 16 * kMiB, 32 * kMiB, 1, 2},  // never less than one worker with two jobs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cores " + std::to_string(c.cores) + ", per job " + std::to_string(c.perJob));
    const JobPlan plan = planJobs(c.cores, c.perWorker, c.perJob, c.budget);
    EXPECT_EQ(plan.workers, c.workers);
    EXPECT_EQ(plan.inFlight, c.inFlight);
    if (plan.workers > 1) {
      EXPECT_LE(plan.workers * c.perWorker + plan.inFlight * c.perJob, c.budget);
    }
  }
}

TEST(OrderedJobsTest, TheCoresAreThoseTheProcessMayRunOn) {
  const unsigned cores = platform::usableCores();
  EXPECT_GE(cores, 1u);
#ifdef __linux__
  // Narrowed as taskset narrows it (this thread's mask is the one asked).
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(cores, static_cast<unsigned>(CPU_COUNT(&before)));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(platform::usableCores(), 1u);
  EXPECT_EQ(workersForCores(platform::usableCores()), 0u);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
#endif
}

}  // namespace
