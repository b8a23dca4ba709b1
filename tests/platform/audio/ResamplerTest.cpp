/*
 * Checks Resampler against synthetic signals with known answers: output length, tone accuracy,
 * rejection of tones above the new limit, channel separation and argument errors. Samples are
 * 16-bit and interleaved by channel, so sizes and indexes count samples while rates and lengths
 * count frames. The signal checks skip both ends of the output and judge only the middle.
 */
#include "platform/audio/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kite;

namespace {

// The phase comes from the frame index, so no error builds up over a long tone, and all channels
// of a frame get the same value.
std::vector<std::int16_t> tone(double hz, int rate, int frames, int channels, double amplitude = 10000) {
    std::vector<std::int16_t> out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate))));
    return out;
}

// The range counts samples, not frames, and must not be empty, since the sum is divided by its
// length.
double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace

TEST(ResamplerTest, OutputLengthIsTheRoundedRatio) {
    struct Case {
        std::int64_t frames;
        int in, out;
        std::int64_t expected;
    };
    // Lengths round to the nearest frame: 20225 * 44100 / 48000 is 18581.7, giving 18582, and one
    // frame at 8000 Hz becomes 5.5, giving 6.
    for (auto c : {Case{9291, 22050, 44100, 18582}, Case{20225, 48000, 44100, 18582}, Case{1, 8000, 44100, 6},
                   Case{0, 22050, 44100, 0}, Case{1000, 44100, 44100, 1000}, Case{3, 48000, 44100, 3}}) {
        EXPECT_EQ(Resampler::outputFrames(c.frames, c.in, c.out), c.expected) << c.frames << " at " << c.in;
        auto out = Resampler::resample(std::vector<std::int16_t>(static_cast<std::size_t>(c.frames * 2)), 2,
                                       c.in, c.out);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(c.expected * 2));
    }
}

TEST(ResamplerTest, UpsamplingKeepsAToneInPlace) {
    // 1 kHz at 22050 Hz to 44100 Hz: the output is the same tone sampled twice as often.
    auto out = Resampler::resample(tone(1000, 22050, 4410, 1), 1, 22050, 44100);
    auto expected = tone(1000, 44100, 8820, 1);
    ASSERT_EQ(out.size(), expected.size());
    double worst = 0;
    for (std::size_t i = 200; i < out.size() - 200; ++i)
        worst = std::max(worst, std::abs(double(out[i]) - expected[i]));
    EXPECT_LT(worst, 60); // about -45 dB of the tone
}

TEST(ResamplerTest, DownsamplingRemovesWhatTheNewRateCannotHold) {
    // 23 kHz is above the Nyquist frequency of 44.1 kHz: it must not fold back as a 21.1 kHz tone.
    auto high = Resampler::resample(tone(23000, 48000, 9600, 2), 2, 48000, 44100);
    auto low = Resampler::resample(tone(5000, 48000, 9600, 2), 2, 48000, 44100);
    // A sine of amplitude 10000 has an RMS of about 7071, so at most about 354 may remain of the
    // high tone, while the low one must stay within 200 of 7071.
    EXPECT_LT(rms(high, 1000, high.size() - 1000), 10000 / std::sqrt(2.0) * 0.05);
    EXPECT_NEAR(rms(low, 1000, low.size() - 1000), 10000 / std::sqrt(2.0), 200);
}

TEST(ResamplerTest, ChannelsStaySeparate) {
    std::vector<std::int16_t> in;
    for (int i = 0; i < 2000; ++i) {
        in.push_back(8000);
        in.push_back(-8000);
    }
    auto out = Resampler::resample(in, 2, 16000, 44100);
    // Starting at an even index and stepping by two keeps i on the first channel and i + 1 on the
    // second.
    for (std::size_t i = 400; i < out.size() - 400; i += 2) {
        ASSERT_NEAR(out[i], 8000, 2);
        ASSERT_NEAR(out[i + 1], -8000, 2);
    }
}

TEST(ResamplerTest, BadArgumentsThrow) {
    EXPECT_THROW(Resampler::resample(std::vector<std::int16_t>(3), 2, 22050, 44100), std::invalid_argument);
    EXPECT_THROW(Resampler::resample({}, 0, 22050, 44100), std::invalid_argument);
    EXPECT_THROW(Resampler::resample({}, 2, 0, 44100), std::invalid_argument);
}
