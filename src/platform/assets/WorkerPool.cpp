#include "platform/assets/WorkerPool.h"

#include "platform/core/EventLoop.h"

#include <algorithm>

namespace kite {

struct WorkerPool::LoopQueue {
    double sliceMs = SLICE_MS;
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    std::weak_ptr<EventLoop> postedOn; ///< the loop a slice task waits on (none: no task is waiting)
};

WorkerPool::WorkerPool(int threads) : _width(std::max(1, threads)) {
    startThreads();
}

void WorkerPool::startThreads() {
    for (int i = 0; i < _width; ++i)
        _threads.emplace_back([this] { run(); });
}

WorkerPool::WorkerPool(OnLoop onLoop) : _onLoop(std::make_shared<LoopQueue>()) {
    _onLoop->sliceMs = onLoop.sliceMs;
}

WorkerPool::~WorkerPool() {
    stop();
}

void WorkerPool::stop() {
    if (_onLoop) {
        std::deque<std::function<void()>> dropped; // destroyed after the lock: what they hold may submit
        std::lock_guard lock(_onLoop->mutex);
        dropped.swap(_onLoop->jobs);
        return; // a slice task still posted holds the queue and finds it empty
    }
    std::vector<std::thread> threads;
    std::deque<std::function<void()>> dropped; // as above
    {
        std::lock_guard lock(_mutex);
        _stop = true;
        dropped.swap(_jobs);
        threads.swap(_threads);
    }
    dropped.clear();
    _wake.notify_all();
    for (std::thread& t : threads)
        t.join();
    std::lock_guard lock(_mutex);
    _stop = false; // a later submit() starts the threads again
    _idle.notify_all();
}

WorkerPool& WorkerPool::shared() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    static WorkerPool pool(OnLoop{});
#else
    // Room for two managers loading at full width at once (say, a screen's and one of its own) where the
    // cores allow.
    static WorkerPool pool(int(std::clamp(std::thread::hardware_concurrency(), 3u, 6u)));
#endif
    return pool;
}

void WorkerPool::submit(std::function<void()> job) {
    if (_onLoop) {
        {
            std::lock_guard lock(_onLoop->mutex);
            _onLoop->jobs.push_back(std::move(job));
        }
        schedule(_onLoop);
        return;
    }
    {
        std::lock_guard lock(_mutex);
        if (_stop) return;
        if (_threads.empty()) startThreads();
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void WorkerPool::waitIdle() {
    if (_onLoop) {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(_onLoop->mutex);
                if (_onLoop->jobs.empty()) return;
                job = std::move(_onLoop->jobs.front());
                _onLoop->jobs.pop_front();
            }
            runJob(job);
        }
    }
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _jobs.empty() && _running == 0; });
}

void WorkerPool::runJob(std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        // A job reports its own failures; one that escapes must not end the process.
    }
    job = nullptr; // release what the job captured before counting it done
}

void WorkerPool::schedule(const std::shared_ptr<LoopQueue>& queue) {
    std::shared_ptr<EventLoop> loop = EventLoop::mainPtr();
    {
        std::lock_guard lock(queue->mutex);
        // A task posted on a loop since replaced (tests swap the main loop) will never run: post anew.
        if (queue->jobs.empty() || queue->postedOn.lock() == loop) return;
        queue->postedOn = loop;
    }
    loop->post([weak = std::weak_ptr<LoopQueue>(queue)] {
        if (auto q = weak.lock()) slice(q);
    });
}

void WorkerPool::slice(const std::shared_ptr<LoopQueue>& queue) {
    {
        std::lock_guard lock(queue->mutex);
        queue->postedOn.reset();
    }
    EventLoop& loop = EventLoop::main();
    const double start = loop.now();
    do {
        std::function<void()> job;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->jobs.empty()) break;
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        runJob(job);
    } while (loop.now() - start < queue->sliceMs);
    schedule(queue); // what is left goes on in the next turn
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
        runJob(job);
        lock.lock();
        --_running;
        if (_jobs.empty() && _running == 0) _idle.notify_all();
    }
}

} // namespace kite
