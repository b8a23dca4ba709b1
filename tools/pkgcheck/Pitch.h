#pragma once

#include <optional>
#include <vector>

namespace pkgcheck {

/// The pitch of a voice over time: one value every HOP seconds, 0 where the sound is not voiced. Made
/// by a YIN tracker (cumulative mean normalised difference) on the sound lowpassed and taken down to a
/// quarter of its rate, with octave slips folded back and a five-frame median.
///
///     PitchTrack track = trackPitch(audio.samples, audio.rate);
///     auto contour = summarise(track);
struct PitchTrack {
    static constexpr double HOP = 0.005;
    std::vector<double> hertz;
};

/// Lowest and highest pitch the tracker looks for (Hz).
inline constexpr double MIN_PITCH_HZ = 70;
inline constexpr double MAX_PITCH_HZ = 700;

/// `median` is the length of the median filter (frames) and `aperiodicity` the highest dip of the
/// difference function a voiced frame may have: 5 for the tones' contours; 3 keeps a short stretch of
/// another pitch (a syllable's first periods, a jump at a join) that 5 would smooth away.
PitchTrack trackPitch(const std::vector<float>& samples, long rate, int median = 5,
                      double aperiodicity = 0.35);

/// The shape of a syllable's pitch over its longest voiced stretch: its start and end (the median of its
/// first and last tenth), its lowest and its mean, in Hz.
struct Contour {
    double startHz = 0;
    double endHz = 0;
    double minHz = 0;
    double meanHz = 0;
    /// Where the lowest point lies, from 0 (start) to 1 (end).
    double minAt = 0;
    double voicedSeconds = 0;
};

/// The contour of the longest voiced stretch (gaps of up to 15 ms bridged), or nothing when fewer than
/// 50 ms are voiced.
std::optional<Contour> summarise(const PitchTrack& track);

/// The interval from `fromHz` to `toHz` in semitones.
double semitones(double fromHz, double toHz);

} // namespace pkgcheck
