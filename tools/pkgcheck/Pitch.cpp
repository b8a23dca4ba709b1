#include "Pitch.h"

#include <algorithm>
#include <cmath>

namespace pkgcheck {

namespace {

constexpr int DECIMATE = 4;
constexpr double WINDOW = 0.025;
constexpr double THRESHOLD = 0.15;
/// Frames quieter than this under the sound's loudest frame count as unvoiced.
constexpr double QUIET_DB = 30;

// A second-order Butterworth lowpass, run twice, keeps the harmonics that carry the pitch and removes
// what would fold back when the rate is divided.
std::vector<double> lowpass(const std::vector<float>& in, double cutoff, double rate) {
    // The tangent corrects for the frequency warping of the digital form. The cutoff must stay
    // under half the rate, or the tangent is no longer positive.
    double w = std::tan(M_PI * cutoff / rate), q = std::sqrt(0.5);
    double norm = 1 / (1 + w / q + w * w);
    double b0 = w * w * norm, b1 = 2 * b0, b2 = b0;
    double a1 = 2 * (w * w - 1) * norm, a2 = (1 - w / q + w * w) * norm;
    std::vector<double> out(in.begin(), in.end());
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : out) {
            double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The input must be saved in x1 before `v` is overwritten, since the filter works in
            // place.
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
    return out;
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: 100
// and 200 give 200.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

double semitones(double fromHz, double toHz) {
    return 12 * std::log2(toHz / fromHz);
}

PitchTrack trackPitch(const std::vector<float>& samples, long rate, int medianFrames, double aperiodicity) {
    PitchTrack track;
    if (rate <= 0 || samples.empty()) return track;
    double low = double(rate) / DECIMATE;
    std::vector<double> filtered = lowpass(samples, 1800, double(rate)), x;
    for (size_t i = 0; i < filtered.size(); i += DECIMATE)
        x.push_back(filtered[i]);

    size_t window = size_t(WINDOW * low), hop = size_t(PitchTrack::HOP * low);
    size_t tauMin = size_t(low / MAX_PITCH_HZ), tauMax = size_t(low / MIN_PITCH_HZ) + 1;
    if (x.size() < window + tauMax + 1) return track;
    std::vector<double> energy, d(tauMax + 1);
    for (size_t at = 0; at + window + tauMax < x.size(); at += hop) {
        double e = 0;
        for (size_t j = 0; j < window; ++j)
            e += x[at + j] * x[at + j];
        energy.push_back(e / double(window));
    }
    double loudest = *std::max_element(energy.begin(), energy.end());
    for (size_t f = 0; f < energy.size(); ++f) {
        size_t at = f * hop;
        double hz = 0;
        if (energy[f] > 0 && energy[f] >= loudest * std::pow(10, -QUIET_DB / 10)) {
            // The cumulative mean normalised difference, and its first dip under the threshold.
            double running = 0;
            size_t best = 0;
            double bestValue = 1e9;
            for (size_t tau = 1; tau <= tauMax; ++tau) {
                double sum = 0;
                for (size_t j = 0; j < window; ++j) {
                    double diff = x[at + j] - x[at + j + tau];
                    sum += diff * diff;
                }
                running += sum;
                d[tau] = running > 0 ? sum * double(tau) / running : 1;
            }
            for (size_t tau = tauMin; tau < tauMax; ++tau) {
                if (d[tau] < THRESHOLD) {
                    while (tau + 1 < tauMax && d[tau + 1] < d[tau])
                        ++tau;
                    best = tau, bestValue = d[tau];
                    break;
                }
                if (d[tau] < bestValue) best = tau, bestValue = d[tau];
            }
            if (best > tauMin && best + 1 < tauMax && bestValue < aperiodicity) {
                // A parabola through the dip and its neighbours gives the period between samples.
                double a = d[best - 1], b = d[best], c = d[best + 1];
                double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
                hz = low / (double(best) + std::clamp(shift, -0.5, 0.5));
            }
        }
        track.hertz.push_back(hz);
    }

    // Octave slips: a value about an octave off the voiced frames around it (50 ms either side) is
    // folded back towards them; so is one far off the whole voice's median.
    std::vector<double> voiced;
    for (double hz : track.hertz)
        if (hz > 0) voiced.push_back(hz);
    double middle = median(voiced);
    std::vector<double> folded = track.hertz;
    for (size_t i = 0; i < folded.size(); ++i) {
        double& hz = folded[i];
        if (hz <= 0) continue;
        while (hz > middle * 1.8)
            hz /= 2;
        while (hz < middle / 1.8)
            hz *= 2;
        std::vector<double> around;
        for (size_t k = i >= 10 ? i - 10 : 0; k < std::min(i + 11, track.hertz.size()); ++k)
            if (track.hertz[k] > 0) around.push_back(track.hertz[k]);
        double local = median(around);
        if (hz < local / 1.8)
            hz *= 2;
        else if (hz > local * 1.8)
            hz /= 2;
    }
    track.hertz = folded;
    // A median over voiced neighbours (five frames unless told).
    std::vector<double> smooth = track.hertz;
    size_t reach = size_t(std::max(0, medianFrames / 2));
    for (size_t i = 0; i < track.hertz.size(); ++i) {
        if (track.hertz[i] <= 0) continue;
        std::vector<double> around;
        for (size_t k = i >= reach ? i - reach : 0; k <= std::min(i + reach, track.hertz.size() - 1); ++k)
            if (track.hertz[k] > 0) around.push_back(track.hertz[k]);
        smooth[i] = median(around);
    }
    // A frame at the edge of a voiced stretch that jumps away from its neighbour, or from the frame after
    // that (the tracker locking onto an onset or a fading end for one or two frames), is taken as
    // unvoiced. A stretch of another pitch that lasts three frames or more stays.
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<double> edged = smooth;
        for (size_t i = 0; i < smooth.size(); ++i) {
            if (smooth[i] <= 0) continue;
            bool startsRun = i == 0 || smooth[i - 1] <= 0,
                 endsRun = i + 1 == smooth.size() || smooth[i + 1] <= 0;
            if (!(startsRun || endsRun) || (startsRun && endsRun)) continue;
            for (size_t reach : {size_t(1), size_t(2)}) {
                size_t next = startsRun ? i + reach : i - reach;
                if (!startsRun && i < reach) break;
                if (next >= smooth.size() || smooth[next] <= 0) break;
                if (std::abs(semitones(smooth[next], smooth[i])) > 2) edged[i] = 0;
            }
        }
        smooth = edged;
    }
    track.hertz = smooth;
    return track;
}

std::optional<Contour> summarise(const PitchTrack& track) {
    const auto& hz = track.hertz;
    constexpr size_t GAP = 3;
    size_t bestFrom = 0, bestTo = 0;
    for (size_t i = 0; i < hz.size();) {
        if (hz[i] <= 0) {
            ++i;
            continue;
        }
        // `to` stays one past the last voiced frame, so trailing silence is not counted. Three
        // unvoiced frames are bridged; a fourth ends the stretch.
        size_t from = i, to = i + 1, gap = 0;
        for (size_t k = i + 1; k < hz.size() && gap <= GAP; ++k) {
            if (hz[k] > 0)
                to = k + 1, gap = 0;
            else
                ++gap;
        }
        if (to - from > bestTo - bestFrom) bestFrom = from, bestTo = to;
        i = to;
    }
    std::vector<double> run, times;
    // Bridged gaps are left out of `run`, so its indexes are not times; `times` keeps each value's
    // real offset.
    for (size_t i = bestFrom; i < bestTo; ++i)
        if (hz[i] > 0) run.push_back(hz[i]), times.push_back(double(i - bestFrom));
    // Ten voiced frames are the least accepted, which also leaves enough values for the
    // three-frame medians below. An empty track ends here.
    if (double(run.size()) * PitchTrack::HOP < 0.05) return std::nullopt;

    size_t tenth = std::max<size_t>(3, run.size() / 10);
    Contour c;
    c.startHz = median({run.begin(), run.begin() + long(tenth)});
    c.endHz = median({run.end() - long(tenth), run.end()});
    auto lowest = std::min_element(run.begin(), run.end());
    c.minHz = *lowest;
    double span = double(bestTo - bestFrom - 1);
    // In a stretch of 21 frames the span is 20, so a lowest point at offset 10 gives 0.5.
    c.minAt = span > 0 ? times[size_t(lowest - run.begin())] / span : 0;
    double logSum = 0;
    for (double v : run)
        logSum += std::log(v);
    // The mean is geometric, so it is even in semitones: 100 and 400 Hz give 200, not 250.
    c.meanHz = std::exp(logSum / double(run.size()));
    c.voicedSeconds = double(run.size()) * PitchTrack::HOP;
    return c;
}

} // namespace pkgcheck
