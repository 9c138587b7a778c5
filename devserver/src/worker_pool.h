#pragma once
// The HTTP server's workers. A connection holds its worker while it is open, and a realtime stream stays open
// for minutes, so a fixed pool would let streams starve ordinary requests. This pool starts a worker whenever
// every worker is busy, up to a cap, and lets the extra ones go after a while idle.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pm::devserver {

class WorkerPool : public httplib::TaskQueue {
 public:
  // `pending`, when given, counts the jobs queued or running (for the server: its open connections).
  WorkerPool(std::size_t floor, std::size_t cap,
             std::chrono::milliseconds idleExit = std::chrono::seconds(10),
             std::shared_ptr<std::atomic<int>> pending = nullptr);
  ~WorkerPool() override;

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then waits for every worker to finish.
  void shutdown() override;

  std::size_t workers() const;

 private:
  void work();
  bool spawn();  // with _mu held

  const std::size_t _floor, _cap;
  const std::chrono::milliseconds _idleExit;
  const std::shared_ptr<std::atomic<int>> _pending;
  mutable std::mutex _mu;
  std::condition_variable _jobReady, _allDone;
  std::deque<std::function<void()>> _jobs;
  std::size_t _workers = 0, _idle = 0;
  bool _shutdown = false;
};

}  // namespace pm::devserver
