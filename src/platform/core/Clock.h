#pragma once

#include <atomic>
#include <chrono>

namespace kite {

/// Source of the application's time, in milliseconds from an arbitrary origin.
/// The event loop reads it; tests swap in a ManualClock to drive time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

/// Wall-clock time from std::chrono::steady_clock, starting at 0 when constructed.
class RealClock final : public Clock {
public:
    RealClock() : _start(std::chrono::steady_clock::now()) {}
    double now() const override {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _start).count();
    }

private:
    std::chrono::steady_clock::time_point _start;
};

/// Time that moves only when told to. Use through EventLoop::advance so that timers fire on the way.
/// Reading is safe from any thread (workers stamp their events with it).
class ManualClock final : public Clock {
public:
    double now() const override { return _now.load(std::memory_order_relaxed); }
    void set(double ms) { _now.store(ms, std::memory_order_relaxed); }

private:
    std::atomic<double> _now = 0;
};

} // namespace kite
