// A fixed set of threads that run jobs in the order they were given. Each
// thread runs its whole life inside the pool's thread scope, so that state
// a job needs of its own (a reader's kit state) is set up once per thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace serve {

// Runs `work` (the thread's whole loop) inside whatever the thread needs.
using ThreadScope = std::function<void(const std::function<void()>& work)>;

class WorkPool {
 public:
  // `niceness` above 0 lowers the threads' priority below the rest of the
  // process (so that long jobs give way to short ones on a busy machine).
  WorkPool(int threads, int niceness, ThreadScope scope);
  // Runs the jobs still queued, then joins the threads.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  void Submit(std::function<void()> job);

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

// The cores this process may run on (at least 1): what "sized to the
// machine" means under taskset or a container's CPU set.
int UsableCores();

}  // namespace serve
