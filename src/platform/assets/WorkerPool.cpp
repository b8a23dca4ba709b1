#include "platform/assets/WorkerPool.h"

#include <algorithm>

namespace kite {

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i)
        _threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
        _jobs.clear();
    }
    _wake.notify_all();
    for (std::thread& t : _threads)
        t.join();
}

WorkerPool& WorkerPool::shared() {
    // Room for two managers loading at full width at once (say, a screen's and one of its own) where the
    // cores allow.
    static WorkerPool pool(int(std::clamp(std::thread::hardware_concurrency(), 3u, 6u)));
    return pool;
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        if (_stop) return;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void WorkerPool::waitIdle() {
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _jobs.empty() && _running == 0; });
}

void WorkerPool::run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
        if (_stop) return;
        std::function<void()> job = std::move(_jobs.front());
        _jobs.pop_front();
        ++_running;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job reports its own failures; one that escapes must not end the process.
        }
        job = nullptr; // release what the job captured before counting it done
        lock.lock();
        --_running;
        if (_jobs.empty() && _running == 0) _idle.notify_all();
    }
}

} // namespace kite
