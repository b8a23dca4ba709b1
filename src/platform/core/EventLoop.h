#pragma once

#include "platform/core/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kite {

using TimerId = std::uint64_t;
using FrameListenerId = std::uint64_t;

/// The one event thread of an application: one-shot timers, a per-display-frame tick, and tasks that
/// worker threads post. Everything it calls runs on the thread that drives it, one after another.
///
///     auto& loop = EventLoop::main();
///     TimerId t = loop.setTimeout(100, [] { trace("100 ms later"); });
///     loop.clearTimeout(t);
///
/// Ordering: posted tasks run in the order they were posted; timers run in order of due time, timers due
/// at the same time in the order they were started; a timer started from a callback with delay 0 runs on
/// a later turn, never inside the turn that started it.
///
/// A frame (frame()) first runs posted tasks and due timers, then calls the frame listeners in order of
/// their `order` value (equal orders in registration order) with the time since the previous frame.
/// The engine uses order -100 for tweens, 0 for the stage's enter-frame broadcast and 100 for drawing.
///
/// Threads: post() and now() may be called from any thread; everything else belongs to the loop thread.
class EventLoop {
public:
    explicit EventLoop(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());

    /// The process's loop. Created on first use with a real clock; tests replace it with setMain.
    static EventLoop& main();
    /// The same loop as a shared pointer, for holders that must notice when it is replaced.
    static std::shared_ptr<EventLoop> mainPtr();
    /// Replaces the process's loop; nullptr makes the next main() create a fresh real-clock loop.
    static void setMain(std::shared_ptr<EventLoop> loop);
    /// Makes a fresh main loop on a ManualClock and returns it (for tests).
    static std::shared_ptr<EventLoop> useManualClock();

    double now() const;
    Clock& clock() const { return *_clock; }

    /// One-shot timer; the handle is never 0. A negative delay counts as 0.
    TimerId setTimeout(double ms, std::function<void()> fn);
    /// Cancels a pending timer; unknown, fired or 0 handles are ignored.
    void clearTimeout(TimerId id);
    bool isPending(TimerId id) const;

    /// Listeners added or removed during a frame take effect from the next frame on (a removed one is
    /// not called again, even later in the same frame).
    FrameListenerId addFrameListener(std::function<void(double elapsedMs)> fn, int order = 0);
    void removeFrameListener(FrameListenerId id);
    bool hasFrameListener(FrameListenerId id) const;

    /// Thread-safe: queues a task for the loop thread and wakes it.
    void post(std::function<void()> task);

    /// One turn: runs the tasks posted before it began, then every timer due by now() that was started
    /// before it began. Work queued during the turn waits for the next one.
    void runDue();
    /// One display frame: runDue(), then the frame listeners with the time since the last frame.
    void frame();
    /// Manual clock only: moves time forward by `ms`, firing timers at their due times and running a
    /// frame every `frameMs` (a non-positive frameMs runs no frames).
    void advance(double ms, double frameMs = 1000.0 / 60.0);
    /// Blocks the calling thread (in real time) until a task is posted or `timeoutMs` passes; returns
    /// whether a task is waiting. Used between frames by the host, and by tests that wait for workers.
    bool waitForTask(double timeoutMs);
    /// Runs posted tasks and due timers, waiting for worker results, until `done()` is true or
    /// `timeoutMs` of real time has passed. Returns done().
    bool runUntil(const std::function<bool()>& done, double timeoutMs = 5000);

private:
    struct Timer {
        double due;
        std::function<void()> fn;
    };
    struct FrameListener {
        FrameListenerId id;
        int order;
        std::shared_ptr<std::function<void(double)>> fn;
    };
    /// Due time of the earliest pending timer, or +infinity.
    double nextDue() const;

    std::shared_ptr<Clock> _clock;
    std::map<std::pair<double, TimerId>, TimerId> _queue; // (due, id) -> id, ordered by due then start order
    std::map<TimerId, Timer> _timers;
    TimerId _nextTimer = 1;
    std::vector<FrameListener> _frameListeners; // sorted by (order, id)
    FrameListenerId _nextFrameListener = 1;
    double _lastFrame = -1;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
};

} // namespace kite
