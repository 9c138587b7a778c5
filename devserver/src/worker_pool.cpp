#include "worker_pool.h"

#include <thread>

namespace pm::devserver {

WorkerPool::WorkerPool(std::size_t floor, std::size_t cap, std::chrono::milliseconds idleExit,
                       std::shared_ptr<std::atomic<int>> pending)
    : _floor(floor), _cap(cap < 1 ? 1 : cap), _idleExit(idleExit), _pending(std::move(pending)) {
  std::lock_guard lk(_mu);
  while (_workers < _floor && spawn()) {
  }
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::spawn() {
  try {
    std::thread([this] { work(); }).detach();
  } catch (const std::system_error&) {
    return false;  // out of threads: the job waits for a free worker
  }
  ++_workers;
  ++_idle;
  return true;
}

void WorkerPool::enqueue(std::function<void()> fn) {
  std::lock_guard lk(_mu);
  if (_pending) ++*_pending;
  _jobs.push_back(std::move(fn));
  if (_jobs.size() > _idle && _workers < _cap) spawn();
  _jobReady.notify_one();
}

void WorkerPool::work() {
  std::unique_lock lk(_mu);
  for (;;) {
    if (_jobs.empty()) {
      if (_shutdown) break;
      const bool woken = _jobReady.wait_for(lk, _idleExit, [&] { return !_jobs.empty() || _shutdown; });
      if (!woken && _workers > _floor) break;
      continue;
    }
    std::function<void()> job = std::move(_jobs.front());
    _jobs.pop_front();
    --_idle;
    lk.unlock();
    job();
    job = nullptr;
    if (_pending) --*_pending;
    lk.lock();
    ++_idle;
  }
  --_idle;
  // The last touch of the pool: after this, shutdown() may return and the pool be destroyed.
  if (--_workers == 0) _allDone.notify_all();
}

void WorkerPool::shutdown() {
  std::unique_lock lk(_mu);
  _shutdown = true;
  _jobReady.notify_all();
  _allDone.wait(lk, [&] { return _workers == 0; });
}

std::size_t WorkerPool::workers() const {
  std::lock_guard lk(_mu);
  return _workers;
}

}  // namespace pm::devserver
