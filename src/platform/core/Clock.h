#pragma once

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
class ManualClock final : public Clock {
public:
    double now() const override { return _now; }
    void set(double ms) { _now = ms; }

private:
    double _now = 0;
};

} // namespace kite
