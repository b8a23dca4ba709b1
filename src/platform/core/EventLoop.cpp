#include "platform/core/EventLoop.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace kite {

namespace {

std::mutex g_mainMutex;
std::shared_ptr<EventLoop> g_main;
std::atomic<EventLoop*> g_mainRaw = nullptr; ///< g_main without the lock, for requestMainFrame

constexpr double INFINITE_TIME = std::numeric_limits<double>::infinity();

} // namespace

EventLoop::EventLoop(std::shared_ptr<Clock> clock) : _clock(std::move(clock)) {
    if (!_clock) throw std::invalid_argument("EventLoop: clock is null");
    _lastFrame = _clock->now();
}

EventLoop::~EventLoop() {
    // The process's loop going (replaced, or at exit): requests find no loop until the next main().
    EventLoop* self = this;
    g_mainRaw.compare_exchange_strong(self, nullptr);
}

EventLoop& EventLoop::main() {
    return *mainPtr();
}

std::shared_ptr<EventLoop> EventLoop::mainPtr() {
    std::lock_guard lock(g_mainMutex);
    if (!g_main) {
        g_main = std::make_shared<EventLoop>();
        g_mainRaw = g_main.get();
    }
    return g_main;
}

void EventLoop::setMain(std::shared_ptr<EventLoop> loop) {
    std::shared_ptr<EventLoop> old;
    {
        std::lock_guard lock(g_mainMutex);
        old = std::move(g_main);
        g_main = std::move(loop);
        g_mainRaw = g_main.get();
    }
    // `old` dies here, outside the lock: its pending callbacks may own objects that use the loop.
}

std::shared_ptr<EventLoop> EventLoop::useManualClock() {
    auto loop = std::make_shared<EventLoop>(std::make_shared<ManualClock>());
    setMain(loop);
    return loop;
}

double EventLoop::now() const {
    return _clock->now();
}

TimerId EventLoop::setTimeout(double ms, std::function<void()> fn) {
    TimerId id = _nextTimer++;
    double due = now() + std::max(0.0, ms);
    _timers.emplace(id, Timer{due, std::move(fn)});
    _queue.emplace(std::make_pair(due, id), id);
    return id;
}

void EventLoop::clearTimeout(TimerId id) {
    auto it = _timers.find(id);
    if (it == _timers.end()) return;
    _queue.erase({it->second.due, id});
    _timers.erase(it);
}

bool EventLoop::isPending(TimerId id) const {
    return _timers.count(id) != 0;
}

FrameListenerId EventLoop::addFrameListener(std::function<void(double)> fn, int order, FrameDemand demand) {
    const FrameListenerId id = _nextFrameListener++;
    FrameListener listener{id, order, demand, std::make_shared<std::function<void(double)>>(std::move(fn))};
    if (demand == FrameDemand::Continuous) {
        if (_continuous == 0 && _idle && !_requested) _wakeAt = now();
        ++_continuous;
    }
    // Keep the list sorted by (order, id): a new listener goes after every listener of the same order.
    auto pos = std::upper_bound(_frameListeners.begin(), _frameListeners.end(), order,
                                [](int o, const FrameListener& l) { return o < l.order; });
    _frameListeners.insert(pos, std::move(listener));
    return id;
}

void EventLoop::removeFrameListener(FrameListenerId id) {
    std::erase_if(_frameListeners, [this, id](const FrameListener& l) {
        if (l.id != id) return false;
        if (l.demand == FrameDemand::Continuous) --_continuous;
        return true;
    });
}

bool EventLoop::hasFrameListener(FrameListenerId id) const {
    return std::any_of(_frameListeners.begin(), _frameListeners.end(),
                       [id](const FrameListener& l) { return l.id == id; });
}

void EventLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(_mutex);
        _tasks.push_back(std::move(task));
    }
    wake();
}

void EventLoop::wake() {
    std::function<void()> hook;
    {
        std::lock_guard lock(_mutex);
        hook = _wakeHook;
    }
    _wake.notify_all();
    if (hook) hook();
}

void EventLoop::setWakeHook(std::function<void()> hook) {
    std::lock_guard lock(_mutex);
    _wakeHook = std::move(hook);
}

void EventLoop::requestFrame() {
    if (_requested.load(std::memory_order_relaxed)) return;
    if (_idle.load(std::memory_order_relaxed) && _continuous == 0) _wakeAt = now();
    if (_requested.exchange(true)) return;
    wake(); // takes the mutex before notifying, so a sleeper in waitForWork cannot miss the flag
}

void EventLoop::requestMainFrame() {
    // Without a loop there is nothing to wake: a loop made later draws its first frame anyway.
    if (EventLoop* loop = g_mainRaw.load(std::memory_order_acquire)) loop->requestFrame();
}

void EventLoop::requestFrameNow() {
    _urgent = true;
    requestFrame();
}

bool EventLoop::frameWanted() const {
    return _requested.load(std::memory_order_relaxed) || _continuous > 0;
}

double EventLoop::nextDue() const {
    return _queue.empty() ? INFINITE_TIME : _queue.begin()->first.first;
}

void EventLoop::runDue() {
    // Everything queued from here on belongs to a later turn.
    const TimerId boundary = _nextTimer;
    std::size_t taskCount;
    {
        std::lock_guard lock(_mutex);
        taskCount = _tasks.size();
    }
    for (std::size_t i = 0; i < taskCount; ++i) {
        std::function<void()> task;
        {
            std::lock_guard lock(_mutex);
            if (_tasks.empty()) break;
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        if (task) task();
    }

    const double t = now();
    for (;;) {
        auto it = _queue.begin();
        while (it != _queue.end() && it->first.first <= t && it->second >= boundary)
            ++it;
        if (it == _queue.end() || it->first.first > t) break;
        TimerId id = it->second;
        _queue.erase(it);
        auto timer = _timers.find(id);
        std::function<void()> fn = std::move(timer->second.fn);
        _timers.erase(timer);
        if (fn) fn();
    }
}

void EventLoop::frame() {
    // Requests from here on (the tick's changes, a clip still playing) are for the next frame.
    _requested = false;
    runDue();
    _urgent = false; // what the tasks and timers above asked for is drawn in this frame
    const double t = now();
    double from = _lastFrame;
    if (_idle) from = std::max(from, _wakeAt.load());
    const double elapsed = std::max(0.0, t - from);
    _lastFrame = t;
    // Work on a copy so that listeners may add and remove listeners; the shared functions stay alive
    // while they run even if their listener is removed meanwhile.
    std::vector<std::pair<FrameListenerId, std::shared_ptr<std::function<void(double)>>>> calls;
    calls.reserve(_frameListeners.size());
    for (const auto& l : _frameListeners)
        calls.emplace_back(l.id, l.fn);
    for (const auto& [id, fn] : calls) {
        if (!hasFrameListener(id)) continue;
        (*fn)(elapsed);
    }
    _idle = !frameWanted();
}

namespace {
// Rounding slack for frames due at the very end of an advance: 60 frames of 1000/60 ms add up to a
// hair more than 1000.
constexpr double FRAME_EPSILON_MS = 1e-6;
} // namespace

void EventLoop::advance(double ms, double frameMs) {
    auto* manual = dynamic_cast<ManualClock*>(_clock.get());
    if (!manual) throw std::logic_error("EventLoop::advance needs a manual clock");
    const double start = now();
    const double end = start + std::max(0.0, ms);
    const bool frames = frameMs > 0;
    long frameCount = 1;
    auto nextFrame = [&] {
        return frames ? start + static_cast<double>(frameCount) * frameMs : INFINITE_TIME;
    };

    runDue();
    for (;;) {
        const double due = nextDue();
        const double stop = std::min(nextFrame(), end);
        if (due <= stop) {
            manual->set(std::max(now(), due));
            runDue();
        } else if (nextFrame() <= end + FRAME_EPSILON_MS) {
            // A frame that falls on the end (up to rounding of the sum) still runs.
            manual->set(std::min(nextFrame(), end));
            ++frameCount;
            if (!_framesOnDemand || frameWanted())
                frame();
            else
                runDue();
        } else {
            manual->set(end);
            runDue();
            return;
        }
    }
}

bool EventLoop::waitForTask(double timeoutMs) {
    std::unique_lock lock(_mutex);
    _wake.wait_for(lock, std::chrono::duration<double, std::milli>(std::max(0.0, timeoutMs)),
                   [this] { return !_tasks.empty(); });
    return !_tasks.empty();
}

void EventLoop::waitForWork(double timeoutMs) {
    std::unique_lock lock(_mutex);
    _wake.wait_for(lock, std::chrono::duration<double, std::milli>(std::max(0.0, timeoutMs)),
                   [this] { return !_tasks.empty() || _requested.load(); });
}

bool EventLoop::runUntil(const std::function<bool()>& done, double timeoutMs) {
    using Steady = std::chrono::steady_clock;
    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(
                            std::chrono::duration<double, std::milli>(std::max(0.0, timeoutMs)));
    const bool manual = dynamic_cast<ManualClock*>(_clock.get()) != nullptr;
    for (;;) {
        runDue();
        if (done()) return true;
        const auto left = Steady::now();
        if (left >= deadline) return false;
        double wait = std::chrono::duration<double, std::milli>(deadline - left).count();
        const double due = nextDue();
        if (due <= now()) {
            wait = 0; // a timer started during the last turn is already due
        } else if (!manual) {
            wait = std::min(wait, due - now());
        }
        if (wait > 0) waitForTask(wait);
    }
}

} // namespace kite
