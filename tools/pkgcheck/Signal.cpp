/*
 * Measures loudness as RMS levels over ranges of samples and compares them with the level of the
 * whole sound, which is computed once on construction. The measurements go through rmsDb(), where
 * -200 stands for silence or an empty range. The samples are held by reference, so the caller's
 * vector must outlive the Signal.
 */
#include "Signal.h"

#include <algorithm>
#include <cmath>

namespace pkgcheck {

// rmsDb() reads _samples, so _levelDb must stay declared after it.
Signal::Signal(const std::vector<float>& samples, long rate)
    : _samples(samples), _rate(rate), _levelDb(rmsDb(0, samples.size())) {}

double Signal::rmsDb(size_t from, size_t to) const {
    to = std::min(to, _samples.size());
    if (from >= to) return -200;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(_samples[i]) * double(_samples[i]);
    // The mean is a power, hence 10 * log10: samples at a constant 0.1 average 0.01 and give -20
    // dB.
    double mean = sum / double(to - from);
    return mean > 0 ? 10 * std::log10(mean) : -200;
}

double Signal::endDropDb(double seconds) const {
    size_t n = std::min(_samples.size(), size_t(std::lround(seconds * double(_rate))));
    return _levelDb - rmsDb(_samples.size() - n, _samples.size());
}

double Signal::startDropDb(double seconds) const {
    return _levelDb - rmsDb(0, size_t(std::lround(seconds * double(_rate))));
}

double Signal::longestPauseMs(double quietDb) const {
    size_t frame = size_t(_rate / 100);
    if (frame == 0) return 0;
    std::vector<double> levels;
    for (size_t at = 0; at + frame <= _samples.size(); at += frame)
        levels.push_back(rmsDb(at, at + frame));
    if (levels.empty()) return 0;
    double loudest = *std::max_element(levels.begin(), levels.end());
    auto core = [&](double db) { return db >= loudest - 10; };
    auto first = std::find_if(levels.begin(), levels.end(), core);
    // base() points one past the last loud frame, so the loop below includes that frame.
    auto last = std::find_if(levels.rbegin(), levels.rend(), core).base();
    size_t longest = 0, run = 0;
    for (auto it = first; it < last; ++it) {
        run = *it < _levelDb - quietDb ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return double(longest) * 10;
}

} // namespace pkgcheck
