#include "platform/audio/Limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kite {

namespace {
// Closer to 1 than this (half a step at full scale), the gain is 1: quiet sums go through exactly.
constexpr double UNITY = 1 - 1.0 / 65536;
} // namespace

Limiter::Limiter(int rate) : _release(std::exp(-1000.0 / (RELEASE_MS * std::max(1, rate)))) {}

void Limiter::process(const std::int32_t* sum, std::int16_t* out, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int32_t l = sum[2 * f], r = sum[2 * f + 1];
        const double peak = std::max(std::abs(static_cast<double>(l)), std::abs(static_cast<double>(r)));
        if (peak * _gain > CEILING) _gain = CEILING / peak; // attack at once: this frame lands on the ceiling
        if (_gain >= UNITY) {
            _gain = 1;
            out[2 * f] = static_cast<std::int16_t>(std::clamp<std::int32_t>(l, -32768, 32767));
            out[2 * f + 1] = static_cast<std::int16_t>(std::clamp<std::int32_t>(r, -32768, 32767));
        } else {
            // Truncation towards zero keeps |out| at or below the ceiling.
            out[2 * f] = static_cast<std::int16_t>(std::trunc(l * _gain));
            out[2 * f + 1] = static_cast<std::int16_t>(std::trunc(r * _gain));
        }
        _gain = 1 - (1 - _gain) * _release;
    }
}

} // namespace kite
