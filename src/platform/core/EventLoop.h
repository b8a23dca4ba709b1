#pragma once

#include "platform/core/Clock.h"

#include <atomic>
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

/// Whether a frame listener keeps frames coming. A Continuous listener wants every frame while it is
/// registered; an OnRequest listener (the stage's tick, drawing, the tween engine) runs in the frames
/// that something asked for with requestFrame().
enum class FrameDemand { Continuous, OnRequest };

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
/// Frames on demand: a frame is wanted only when something asked for one since the last frame began
/// (requestFrame: a change on the display list, a running tween or clip, a pending screenshot) or a
/// Continuous listener is registered; the host runs frames only then and sleeps otherwise. The first
/// frame after such a pause counts its elapsed time from the request, not from the frame before the
/// pause, so an animation started by a key does not jump ahead by the idle time.
///
/// Threads: post() and now() may be called from any thread; everything else belongs to the loop thread.
class EventLoop {
public:
    explicit EventLoop(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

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
    FrameListenerId addFrameListener(std::function<void(double elapsedMs)> fn, int order = 0,
                                     FrameDemand demand = FrameDemand::Continuous);
    void removeFrameListener(FrameListenerId id);
    bool hasFrameListener(FrameListenerId id) const;

    /// Thread-safe: queues a task for the loop thread and wakes it.
    void post(std::function<void()> task);

    /// Thread-safe: asks for a frame at the next frame slot. Cheap when one is already asked for.
    void requestFrame();
    /// requestFrame() on the process's loop, without main()'s lock (display changes call it often);
    /// nothing while there is none.
    static void requestMainFrame();
    /// A frame was asked for since the last one began, or a Continuous listener is registered.
    bool frameWanted() const;
    /// Asks for a frame as soon as the host can draw one rather than at the next frame slot: a screen
    /// that has just become ready to be shown. The host still keeps such frames at most twice its frame
    /// rate. Loop thread only; advance() on a manual clock keeps to its frame times.
    void requestFrameNow();
    /// requestFrameNow() was called and no frame has called its listeners since.
    bool frameUrgent() const { return _urgent; }
    /// advance() on a manual clock runs a frame at a frame time only when one is wanted, as the host
    /// does; off, it runs every frame (the default).
    void setFramesOnDemand(bool onDemand) { _framesOnDemand = onDemand; }
    bool framesOnDemand() const { return _framesOnDemand; }
    /// Due time of the earliest pending timer, or +infinity.
    double nextTimerDue() const { return nextDue(); }
    /// Called from any thread after post() and requestFrame(), for a host that sleeps somewhere other
    /// than waitForWork (in SDL's event wait, say). Set it before workers start.
    void setWakeHook(std::function<void()> hook);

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
    /// Like waitForTask, but a frame asked for from another thread also ends the wait.
    void waitForWork(double timeoutMs);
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
        FrameDemand demand;
        std::shared_ptr<std::function<void(double)>> fn;
    };
    /// Due time of the earliest pending timer, or +infinity.
    double nextDue() const;
    void wake();

    std::shared_ptr<Clock> _clock;
    std::map<std::pair<double, TimerId>, TimerId> _queue; // (due, id) -> id, ordered by due then start order
    std::map<TimerId, Timer> _timers;
    TimerId _nextTimer = 1;
    std::vector<FrameListener> _frameListeners; // sorted by (order, id)
    FrameListenerId _nextFrameListener = 1;
    double _lastFrame = -1;
    std::atomic<int> _continuous = 0; ///< Continuous listeners registered
    bool _framesOnDemand = true;
    std::atomic<bool> _requested = false;
    bool _urgent = false;
    std::atomic<bool> _idle = true;   ///< the last frame ended with no frame wanted (or none ran yet)
    std::atomic<double> _wakeAt = -1; ///< when the first request after an idle pause came
    std::function<void()> _wakeHook;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
};

} // namespace kite
