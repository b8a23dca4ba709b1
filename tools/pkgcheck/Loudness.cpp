/*
 * Turns a signal into a loudness and a peak level. measureLoudness takes the peak from the samples
 * as given, then repeats a short sound, runs it through the shelf and the high pass in turn, and
 * averages the squares over overlapping blocks, leaving quiet ones out. The value -200 stands for
 * silence and for input that is empty or has no valid rate.
 */
#include "Loudness.h"

#include <algorithm>
#include <cmath>

namespace pkgcheck {

namespace {

// Keeps the last two inputs and outputs between calls, so samples must come in order and a new
// signal needs a fresh instance.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// The two stages of the K-weighting filter (a high shelf for the head, a high pass), derived for any
// rate from the filters the recommendation gives at 48 kHz.
Biquad shelf(double rate) {
    // The result has gain 1 at zero frequency and vh, about 1.585 or 4 dB, at half the rate.
    double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(M_PI * f0 / rate), vh = std::pow(10, gain / 20),
           vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

Biquad highPass(double rate) {
    double f0 = 38.13547087602444, q = 0.5003270373238773;
    double k = std::tan(M_PI * f0 / rate), a0 = 1 + k / q + k * k;
    // The numerator sums to zero, which removes a constant offset; unlike in shelf, it is not
    // divided by a0.
    return {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

double toLufs(double meanSquare) {
    return meanSquare > 0 ? -0.691 + 10 * std::log10(meanSquare) : -200;
}

// Four times oversampled by a Hann-windowed sinc over 12 samples either side.
double truePeak(const std::vector<float>& x) {
    constexpr int HALF = 12, FACTOR = 4;
    double kernel[FACTOR][2 * HALF];
    for (int p = 0; p < FACTOR; ++p)
        for (int k = 0; k < 2 * HALF; ++k) {
            // For p = 1 the new point lies a quarter sample after i, so k = 11 gives -0.25 and k =
            // 12 gives 0.75.
            double t = double(k - HALF + 1) - double(p) / FACTOR; // distance from the new point
            double sinc = t == 0 ? 1 : std::sin(M_PI * t) / (M_PI * t);
            double window = 0.5 + 0.5 * std::cos(M_PI * t / HALF);
            kernel[p][k] = sinc * window;
        }
    double peak = 0;
    long n = long(x.size());
    for (long i = 0; i < n; ++i) {
        peak = std::max(peak, std::abs(double(x[size_t(i)])));
        for (int p = 1; p < FACTOR; ++p) {
            double v = 0;
            for (int k = 0; k < 2 * HALF; ++k) {
                // Signed, since it goes below zero near the start; taps outside the signal add
                // nothing.
                long at = i + k - HALF + 1;
                if (at >= 0 && at < n) v += kernel[p][k] * double(x[size_t(at)]);
            }
            peak = std::max(peak, std::abs(v));
        }
    }
    return peak > 0 ? 20 * std::log10(peak) : -200;
}

} // namespace

Loudness measureLoudness(const std::vector<float>& samples, long rate) {
    Loudness result;
    if (samples.empty() || rate <= 0) return result;
    result.truePeakDb = truePeak(samples);
    size_t block = size_t(0.4 * double(rate)), step = size_t(0.1 * double(rate));
    std::vector<float> input = samples;
    while (input.size() < block)
        input.insert(input.end(), samples.begin(), samples.end());
    // A 0.3 s sound has two copies after the loop and gets its third here; one of 0.1 s already
    // has four.
    if (input.size() != samples.size() && input.size() < 3 * samples.size())
        input.insert(input.end(), samples.begin(), samples.end());
    Biquad a = shelf(double(rate)), b = highPass(double(rate));
    std::vector<double> squared(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        double y = b.run(a.run(double(input[i])));
        squared[i] = y * y;
    }
    std::vector<double> blocks;
    double sum = 0;
    for (size_t i = 0; i < block; ++i)
        sum += squared[i];
    // Moves the sum along instead of adding each block afresh. One second at 44100 Hz gives seven
    // blocks; a tail shorter than a step is left out.
    for (size_t at = 0;; at += step) {
        blocks.push_back(sum / double(block));
        if (at + step + block > squared.size()) break;
        for (size_t i = at; i < at + step; ++i)
            sum += squared[i + block] - squared[i];
    }
    auto gatedMean = [&](double gate) {
        double total = 0;
        int count = 0;
        for (double z : blocks)
            if (toLufs(z) > gate) total += z, ++count;
        return count ? total / count : 0.0;
    };
    // A first mean of -23 puts the second gate at -33. When no block passes, the mean is 0 and the
    // result -200.
    double relative = toLufs(gatedMean(-70)) - 10;
    result.lufs = toLufs(gatedMean(std::max(relative, -70.0)));
    return result;
}

} // namespace pkgcheck
