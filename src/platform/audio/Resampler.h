#pragma once

#include <cstdint>
#include <vector>

namespace kite {

/// Converts interleaved s16 PCM from one sample rate to another with a windowed-sinc filter. The output
/// has exactly round(frames × outRate / inRate) frames, so a sound keeps its length to the frame and no
/// tail is lost; both ends are filtered against silence.
///
///     auto pcm44 = Resampler::resample(pcm22, 2, 22050, 44100);
class Resampler {
public:
    /// Rates and channel count must be positive and `samples` a whole number of frames (throws otherwise).
    static std::vector<std::int16_t> resample(const std::vector<std::int16_t>& samples, int channels,
                                              int inRate, int outRate);
    /// The frame count resample() gives for `frames` input frames.
    static std::int64_t outputFrames(std::int64_t frames, int inRate, int outRate);
};

} // namespace kite
