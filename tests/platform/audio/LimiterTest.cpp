#include "platform/audio/Limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

using namespace kite;

namespace {

std::vector<std::int16_t> run(Limiter& limiter, const std::vector<std::int32_t>& sum) {
    std::vector<std::int16_t> out(sum.size());
    limiter.process(sum.data(), out.data(), sum.size() / 2);
    return out;
}

} // namespace

TEST(LimiterTest, SumsUpToTheCeilingPassExactly) {
    Limiter limiter(44100);
    const std::vector<std::int32_t> sum{0, 1, -1, 100, 29204, -29204, -12345, 20000};
    const auto out = run(limiter, sum);
    EXPECT_EQ(out, std::vector<std::int16_t>(sum.begin(), sum.end()));
    EXPECT_EQ(limiter.gain(), 1);
}

TEST(LimiterTest, StackedLoudSoundsNeverClipAndTheGainComesBack) {
    // Ten full-scale noises summed, as ten names started at once would be: nothing reaches the ceiling's
    // far side, both sides are lowered together, and once it is quiet again the sum passes unchanged.
    Limiter limiter(44100);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(-32768, 32767);
    std::vector<std::int32_t> loud(2 * 44100);
    for (auto& v : loud) {
        v = 0;
        for (int k = 0; k < 10; ++k)
            v += noise(rng);
    }
    loud[2 * 1000] = 320000; // left far over, right quiet
    loud[2 * 1000 + 1] = 1000;
    const auto out = run(limiter, loud);
    int atCeiling = 0;
    for (auto v : out) {
        ASSERT_LE(std::abs(int(v)), 29204);
        atCeiling += std::abs(int(v)) == 29204;
    }
    // Peaks are brought to it, the sound is not pressed flat on it (clamping would flatten over half).
    EXPECT_LT(atCeiling, int(out.size()) / 100);
    EXPECT_EQ(out[2 * 1000], 29204);
    EXPECT_LT(out[2 * 1000 + 1], 1000 * 29204 / 320000 + 1); // the right side went down with the left
    EXPECT_LT(limiter.gain(), 1);

    std::vector<std::int32_t> quiet(2 * 44100, 500); // a second: far beyond the release
    const auto after = run(limiter, quiet);
    EXPECT_LT(after.front(), 500);
    EXPECT_EQ(after.back(), 500);
    EXPECT_EQ(limiter.gain(), 1);
}
