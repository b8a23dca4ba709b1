#pragma once

#include <cstddef>
#include <cstdint>

namespace kite {

/// Turns the mixer's 32-bit sum of interleaved stereo frames into s16 output that never clips. Sums
/// whose peak stays at or below the ceiling pass unchanged, sample for sample; a louder frame lowers the
/// gain of both sides at once, just enough to put it on the ceiling, and the gain comes back to 1
/// smoothly (exponential release) once the sum is quiet again. No look-ahead: nothing is delayed, so the
/// output's timing is the sum's.
///
///     Limiter limiter(44100);
///     limiter.process(sum.data(), out, frames);   // sum: 2 * frames values
class Limiter {
public:
    /// -1 dBFS: the headroom left between the loudest output sample and full scale.
    static constexpr double CEILING = 29204;
    static constexpr double RELEASE_MS = 80;

    explicit Limiter(int rate);

    void process(const std::int32_t* sum, std::int16_t* out, std::size_t frames);
    /// The gain in force after the last frame processed (1 when not limiting).
    double gain() const { return _gain; }

private:
    double _release; // per-frame factor by which the gain's distance from 1 shrinks
    double _gain = 1;
};

} // namespace kite
