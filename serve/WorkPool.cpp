/*
 * Submit appends a job to a queue guarded by mutex_ and wakes one thread; each thread sits in Loop
 * and takes the oldest job. The destructor sets ending_ under the same lock and wakes them all.
 */
#include "serve/WorkPool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace serve {

WorkPool::WorkPool(int threads, int niceness, ThreadScope scope) {
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this, niceness, scope] {
      // On Linux a thread's nice value is its own (its id is a process id here).
      if (niceness > 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
      scope([this] { Loop(); });
    });
  }
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkPool::Submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkPool::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      wake_.wait(hold, [this] { return ending_ || !jobs_.empty(); });
      // The wait also ends on ending_, so an empty queue here means shutdown; with jobs left, the
      // thread keeps taking them.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs after the lock is released, so other threads can take jobs meanwhile and a job may
    // itself call Submit.
    job();
  }
}

int UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::max(1, CPU_COUNT(&cores));
}

}  // namespace serve
