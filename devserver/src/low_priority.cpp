#include "low_priority.h"

#include <pthread.h>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace pm::devserver {

namespace {
thread_local bool onLane = false;
}  // namespace

LowPriorityLane::LowPriorityLane(int threads, int nice) {
  for (int i = 0; i < threads; ++i) {
    try {
      _threads.emplace_back([this, nice] { work(nice); });
    } catch (const std::system_error&) {
      break;  // out of threads: the jobs share the ones there are, or run on their callers
    }
  }
}

LowPriorityLane::~LowPriorityLane() { stop(); }

void LowPriorityLane::run(const std::function<void()>& fn) {
  Job job(fn);
  {
    std::lock_guard lk(_mu);
    if (onLane || _stopping || _threads.empty()) {
      job.fn = nullptr;
    } else {
      _jobs.push_back(&job);
    }
  }
  if (!job.fn) return fn();
  _ready.notify_one();
  job.done.acquire();
  if (job.error) std::rethrow_exception(job.error);
}

void LowPriorityLane::work(int nice) {
  onLane = true;
  pthread_setname_np(pthread_self(), "devserver-read");
#ifdef __linux__
  // On Linux the nice value is the thread's own; failing to set it leaves the usual priority.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
#else
  (void)nice;
#endif
  std::unique_lock lk(_mu);
  for (;;) {
    _ready.wait(lk, [&] { return !_jobs.empty() || _stopping; });
    if (_jobs.empty()) return;
    Job* job = _jobs.front();
    _jobs.pop_front();
    lk.unlock();
    try {
      (*job->fn)();
    } catch (...) {
      job->error = std::current_exception();
    }
    job->done.release();  // the job is the caller's: not touched after this
    lk.lock();
  }
}

void LowPriorityLane::stop() {
  {
    std::lock_guard lk(_mu);
    _stopping = true;
  }
  _ready.notify_all();
  for (auto& t : _threads)
    if (t.joinable()) t.join();
}

}  // namespace pm::devserver
