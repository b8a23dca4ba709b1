#pragma once

#include <cstddef>
#include <vector>

namespace pkgcheck {

/// Level measurements of a decoded sound (mono samples from -1 to 1), in dB.
///
///     Signal signal(audio.samples, audio.rate);
///     if (signal.endDropDb() < MIN_END_DROP_DB) ...   // the sound stops on a loud sample
class Signal {
public:
    Signal(const std::vector<float>& samples, long rate);

    /// RMS level of the whole sound (dBFS); -200 when silent.
    double levelDb() const { return _levelDb; }
    /// How far the last `seconds` lie under the sound's level (dB); large for a clean fade out.
    double endDropDb(double seconds = 0.010) const;
    /// How far the first `seconds` lie under the sound's level (dB).
    double startDropDb(double seconds = 0.001) const;
    /// The longest stretch (ms) inside the sound whose 10 ms frames all lie more than `quietDb` under the
    /// sound's level. Inside means between the first and the last frame within 10 dB of the loudest, so a
    /// faint consonant at the start or a fading end does not count.
    double longestPauseMs(double quietDb) const;

private:
    double rmsDb(std::size_t from, std::size_t to) const;

    const std::vector<float>& _samples;
    long _rate;
    double _levelDb;
};

} // namespace pkgcheck
