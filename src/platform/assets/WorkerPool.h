#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kite {

/// A fixed set of threads that run queued jobs in order of submission. The asset managers share one
/// (shared()); each manager limits itself to MAX_CONCURRENT jobs at a time, and the pool has at least that
/// many threads. Destroying the pool drops jobs not yet started and waits for the running ones.
///
///     WorkerPool::shared().submit([bytes] { decode(bytes); EventLoop::main().post(...); });
class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    static WorkerPool& shared();

    void submit(std::function<void()> job);
    /// Blocks until no job is queued or running (tests and benchmarks).
    void waitIdle();
    int threadCount() const { return int(_threads.size()); }

private:
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _jobs;
    int _running = 0;
    bool _stop = false;
    std::vector<std::thread> _threads;
};

} // namespace kite
