#pragma once

#include <vector>

namespace pkgcheck {

/// How loud a sound is heard, by EBU R128 (ITU-R BS.1770): the integrated loudness of the K-weighted
/// signal over 400 ms blocks every 100 ms, gated at -70 LUFS and 10 LU under the ungated mean, and the
/// true peak, the highest sample of the signal oversampled four times.
///
///     Loudness l = measureLoudness(audio.samples, audio.rate);
///     if (l.truePeakDb >= MAX_TRUE_PEAK_DB) ...
///
/// A sound shorter than one block is measured played three times over, as the pipeline measures it.
struct Loudness {
    double lufs = -200;
    double truePeakDb = -200;
};

Loudness measureLoudness(const std::vector<float>& samples, long rate);

} // namespace pkgcheck
