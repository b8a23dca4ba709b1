#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kite {

class EventLoop;

/// Runs queued jobs in order of submission: on a fixed set of threads, or, where there are no threads (a
/// browser page without cross-origin isolation), on the event loop itself in slices. The asset managers
/// share one (shared()); each manager limits itself to MAX_CONCURRENT jobs at a time, and a threaded pool
/// has at least that many threads. Destroying the pool drops jobs not yet started and waits for the
/// running ones.
///
///     WorkerPool::shared().submit([bytes] { decode(bytes); EventLoop::main().post(...); });
///
/// On the loop, a task posted to EventLoop::main() runs the queued jobs one after another until the
/// queue is empty or the slice's time (sliceMs by the loop's clock) is spent; the rest waits for the next
/// turn, so that a frame comes between two slices. A job is never cut: one that takes longer than the
/// slice runs whole. Jobs submitted by a running job join the queue's end.
///
/// stop() ends the threads before the program's end (the host calls it on the shared pool before SDL
/// shuts down), so that no job outlasts what it uses; the next submit() starts them again.
class WorkerPool {
public:
    /// The time a slice on the loop may take: half a 60 Hz frame, leaving the other half for drawing.
    static constexpr double SLICE_MS = 8;
    /// Makes a pool that runs its jobs on the loop (no threads).
    struct OnLoop {
        double sliceMs = SLICE_MS;
    };

    explicit WorkerPool(int threads);
    explicit WorkerPool(OnLoop onLoop);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Threads where the platform has them, the loop otherwise.
    static WorkerPool& shared();

    void submit(std::function<void()> job);
    /// Drops the jobs not yet started, waits for the running ones and ends the threads (jobs submitted
    /// meanwhile are dropped). On the loop it drops the queued jobs.
    void stop();
    /// Blocks until no job is queued or running (tests and benchmarks). On the loop (call it from the
    /// loop's thread) it runs every queued job at once instead.
    void waitIdle();
    int threadCount() const { return _onLoop ? 0 : _width; }
    bool runsOnLoop() const { return _onLoop != nullptr; }

private:
    struct LoopQueue;
    void run();
    void startThreads(); ///< under _mutex, or before any thread runs
    static void runJob(std::function<void()>& job);
    /// On the loop: posts the slice task unless one is waiting on the current main loop.
    static void schedule(const std::shared_ptr<LoopQueue>& queue);
    static void slice(const std::shared_ptr<LoopQueue>& queue);

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _jobs;
    int _running = 0;
    int _width = 0; ///< threads of a threaded pool
    bool _stop = false;
    std::vector<std::thread> _threads;
    std::shared_ptr<LoopQueue> _onLoop; ///< set for a pool on the loop
};

} // namespace kite
