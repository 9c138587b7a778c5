#pragma once
// A few threads that run jobs at a lower scheduling priority than the rest of the server, for reads that may
// take many rows: under load they take the cores the writes leave over instead of competing with them. A thread
// sets its own priority once, as it starts: an ordinary user may lower a thread's priority but not raise it
// again, so a worker cannot lend itself for one job.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace pm::devserver {

class LowPriorityLane {
 public:
  // `threads` run the jobs, each at the nice value `nice` (Linux; elsewhere at the usual priority).
  LowPriorityLane(int threads, int nice);
  ~LowPriorityLane();
  LowPriorityLane(const LowPriorityLane&) = delete;
  LowPriorityLane& operator=(const LowPriorityLane&) = delete;

  // Runs `fn` on one of the lane's threads and returns once it has (rethrowing what it threw); on a thread
  // of the lane itself, or after stop(), at once.
  void run(const std::function<void()>& fn);
  // Runs what is queued, then ends the threads.
  void stop();

 private:
  struct Job {
    explicit Job(const std::function<void()>& f) : fn(&f) {}
    const std::function<void()>* fn;
    std::binary_semaphore done{0};
    std::exception_ptr error;
  };
  void work(int nice);

  std::mutex _mu;
  std::condition_variable _ready;  // with _mu
  std::deque<Job*> _jobs;          // _mu
  bool _stopping = false;          // _mu
  std::vector<std::thread> _threads;
};

}  // namespace pm::devserver
