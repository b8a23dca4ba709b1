#include "platform/audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace kite {

namespace {

// Zero crossings of the sinc on each side of the centre, and the pass band as a share of the lower
// Nyquist frequency (the rest is the transition band).
constexpr int ZERO_CROSSINGS = 12;
constexpr double PASS_BAND = 0.92;
// Rate pairs whose ratio needs more distinct filter phases than this share the nearest of this many.
constexpr std::int64_t MAX_PHASES = 4096;

double blackman(double x) { // x in [-1, 1]
    return 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2 * std::numbers::pi * x);
}

double sinc(double x) {
    if (std::abs(x) < 1e-12) return 1.0;
    return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

} // namespace

std::int64_t Resampler::outputFrames(std::int64_t frames, int inRate, int outRate) {
    if (inRate <= 0 || outRate <= 0) throw std::invalid_argument("Resampler: rates must be positive");
    return (frames * outRate + inRate / 2) / inRate;
}

std::vector<std::int16_t> Resampler::resample(const std::vector<std::int16_t>& samples, int channels,
                                              int inRate, int outRate) {
    if (channels <= 0) throw std::invalid_argument("Resampler: channels must be positive");
    if (samples.size() % static_cast<std::size_t>(channels) != 0)
        throw std::invalid_argument("Resampler: samples are not a whole number of frames");
    const std::int64_t inFrames = static_cast<std::int64_t>(samples.size()) / channels;
    const std::int64_t outFrames = outputFrames(inFrames, inRate, outRate);
    if (inRate == outRate) return samples;

    // Cut-off relative to the input's Nyquist frequency; when going down it follows the output's.
    const double cutoff = PASS_BAND * std::min(1.0, static_cast<double>(outRate) / inRate);
    const double halfWidth = ZERO_CROSSINGS / cutoff; // in input frames
    const int taps = static_cast<int>(std::ceil(halfWidth));

    // Output frame j sits at input position j × inRate / outRate = idx + phase / outRate. Only
    // outRate / gcd distinct phases exist; one normalised filter per phase.
    const std::int64_t g = std::gcd(inRate, outRate);
    const std::int64_t exactPhases = outRate / g;
    const std::int64_t phases = std::min(exactPhases, MAX_PHASES);
    const int width = 2 * taps;
    std::vector<float> table(static_cast<std::size_t>(phases * width));
    for (std::int64_t p = 0; p < phases; ++p) {
        const double frac = static_cast<double>(p) / phases;
        double sum = 0;
        float* row = &table[static_cast<std::size_t>(p * width)];
        for (int k = 0; k < width; ++k) {
            const double x =
                (k - taps + 1) - frac; // input frame idx - taps + 1 + k, relative to the position
            const double w = std::abs(x) >= halfWidth ? 0.0 : blackman(x / halfWidth);
            const double h = cutoff * sinc(cutoff * x) * w;
            row[k] = static_cast<float>(h);
            sum += h;
        }
        if (sum != 0)
            for (int k = 0; k < width; ++k)
                row[k] = static_cast<float>(row[k] / sum);
    }

    // Each channel as floats with `taps` frames of silence on either side, so that every filter row
    // reads a plain run of `width` values.
    const std::size_t padded = static_cast<std::size_t>(inFrames) + 2 * static_cast<std::size_t>(taps);
    std::vector<float> planes(padded * static_cast<std::size_t>(channels), 0.0f);
    for (std::int64_t i = 0; i < inFrames; ++i)
        for (int c = 0; c < channels; ++c)
            planes[c * padded + static_cast<std::size_t>(i + taps)] =
                samples[static_cast<std::size_t>(i * channels + c)];

    std::vector<std::int16_t> out(static_cast<std::size_t>(outFrames * channels));
    for (std::int64_t j = 0; j < outFrames; ++j) {
        const std::int64_t num = j * inRate;
        const std::int64_t idx = num / outRate;
        const std::int64_t phase = (num % outRate) * phases / outRate;
        const float* row = &table[static_cast<std::size_t>(phase * width)];
        // Input frame idx - taps + 1 sits at idx + 1 in the padded plane.
        const std::size_t first = static_cast<std::size_t>(idx + 1);
        for (int c = 0; c < channels; ++c) {
            const float* in = &planes[c * padded + first];
            float a0 = 0, a1 = 0, a2 = 0, a3 = 0; // independent sums, so the loop pipelines
            int k = 0;
            for (; k + 4 <= width; k += 4) {
                a0 += row[k] * in[k];
                a1 += row[k + 1] * in[k + 1];
                a2 += row[k + 2] * in[k + 2];
                a3 += row[k + 3] * in[k + 3];
            }
            for (; k < width; ++k)
                a0 += row[k] * in[k];
            const float v = std::clamp(std::round((a0 + a1) + (a2 + a3)), -32768.0f, 32767.0f);
            out[static_cast<std::size_t>(j * channels + c)] = static_cast<std::int16_t>(v);
        }
    }
    return out;
}

} // namespace kite
