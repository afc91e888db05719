// Independent jobs done on worker threads and handed back strictly in the
// order they were started, with a fixed number of jobs in flight so that the
// memory they take stays bounded. The caller fills a job's slot on its own
// thread (reading the input there, as File is not thread-safe), starts it,
// and takes jobs back oldest first; a job's slot is then filled again, so
// its buffers are reused. What a job's work throws comes back when that job
// is taken, in order, so the first failure seen is the one the jobs would
// have met done one after another. With no workers each job is done on the
// calling thread as it is started, and no thread is made.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/threads.h"

// The workers a run may use: one per core the process may run on, at most
// kMaxWorkers; none when it may run on one core, whose thread is the
// caller's.
constexpr unsigned kMaxWorkers = 16;
inline unsigned workersForCores(unsigned cores) { return cores <= 1 ? 0 : (cores < kMaxWorkers ? cores : kMaxWorkers); }

struct JobPlan {
  unsigned workers;
  std::size_t inFlight;
};

// The workers and jobs in flight for a run on cores, where each worker
// takes perWorker bytes and each job perJob, held within budget: fewer
// workers where their jobs would not fit, from 2 to 8 jobs in flight per
// worker, so that one slow job does not leave the others idle.
inline JobPlan planJobs(unsigned cores, std::size_t perWorker, std::size_t perJob, std::size_t budget) {
  unsigned workers = workersForCores(cores);
  if (workers == 0) return {0, 1};
  while (workers > 1 && workers * (perWorker + 2 * perJob) > budget) --workers;
  const std::size_t used = workers * perWorker;
  std::size_t inFlight = used < budget && perJob > 0 ? (budget - used) / perJob : 0;
  inFlight = std::max<std::size_t>(2 * workers, std::min<std::size_t>(inFlight, 8 * workers));
  return {workers, inFlight};
}

template <class Job>
class OrderedJobs {
 public:
  // work(job, worker) runs on worker number worker (0 to workers - 1; 0 on the
  // calling thread when there are none) and may use only the job and what
  // belongs to that worker. inFlight >= 1 jobs are started and not yet taken
  // at most.
  using Work = std::function<void(Job& job, unsigned worker)>;

  OrderedJobs(unsigned workers, std::size_t inFlight, Work work)
      : work_(std::move(work)), slots_(inFlight < 1 ? 1 : inFlight) {
    if (workers == 0) return;
    const platform::SignalsBlocked blocked;
    threads_.reserve(workers);
    try {
      for (unsigned worker = 0; worker < workers; ++worker) threads_.emplace_back([this, worker] { serve(worker); });
    } catch (const std::system_error&) {
      // The system gives no more threads (a limit on processes): the jobs
      // are done by the workers there are, or on the calling thread.
    } catch (...) {
      stop();
      throw;
    }
  }

  ~OrderedJobs() { stop(); }

  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // The workers started: fewer than asked where the system gave no more threads.
  unsigned workers() const { return static_cast<unsigned>(threads_.size()); }
  // Whether another job may be started: fewer than inFlight are out.
  bool full() const { return started_ - taken_ == slots_.size(); }
  // Whether every job started has been taken.
  bool empty() const { return started_ == taken_; }

  // The slot of the next job, to be filled and then started; only when not full().
  Job& next() { return slots_[started_ % slots_.size()].job; }

  void start() {
    Slot& slot = slots_[started_ % slots_.size()];
    if (threads_.empty()) {
      run(slot, 0);
      ++started_;
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      slot.done = false;
      ++started_;
    }
    queued_.notify_one();
  }

  // The oldest job not yet taken, once done; throws what its work threw.
  // Only when not empty(). The job stays in its slot until release().
  Job& oldest() {
    Slot& slot = slots_[taken_ % slots_.size()];
    if (!threads_.empty()) {
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&slot] { return slot.done; });
    }
    if (slot.error) {
      std::exception_ptr error = slot.error;
      slot.error = nullptr;
      std::rethrow_exception(error);
    }
    return slot.job;
  }

  // Frees the oldest job's slot for a job to come.
  void release() {
    if (threads_.empty()) {
      ++taken_;
      return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++taken_;
  }

 private:
  struct Slot {
    Job job{};
    bool done = true;
    std::exception_ptr error;
  };

  void run(Slot& slot, unsigned worker) {
    try {
      work_(slot.job, worker);
    } catch (...) {
      slot.error = std::current_exception();
    }
  }

  void serve(unsigned worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      queued_.wait(lock, [this] { return stopping_ || picked_ != started_; });
      if (stopping_) return;
      Slot& slot = slots_[picked_++ % slots_.size()];
      lock.unlock();
      run(slot, worker);
      lock.lock();
      slot.done = true;
      finished_.notify_one();
    }
  }

  // Jobs still out are dropped; a worker in the middle of one finishes it first.
  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  Work work_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable queued_;    // a job was started, or the workers stop
  std::condition_variable finished_;  // a job is done
  // Counts of jobs since the start; job n is in slot n % slots_.size().
  std::uint64_t started_ = 0;
  std::uint64_t picked_ = 0;  // by a worker
  std::uint64_t taken_ = 0;
  bool stopping_ = false;
};
