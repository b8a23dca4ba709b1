#include "platform/audio/SampleRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kite;

namespace {

/// Writes frames `from`..`from + count - 1` of a sound whose frame i holds i + 1 on every channel.
std::int64_t write(SampleRing& ring, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        auto free = ring.writable();
        const std::int64_t n =
            std::min<std::int64_t>(std::int64_t(free.size()) / ring.channels(), count - done);
        if (n == 0) break;
        for (std::int64_t f = 0; f < n; ++f)
            for (int c = 0; c < ring.channels(); ++c)
                free[std::size_t(f * ring.channels() + c)] = std::int16_t(ring.written() + f + 1);
        ring.commit(n);
        done += n;
    }
    return done;
}

std::vector<std::int32_t> take(SampleRing& ring, std::int64_t frames) {
    std::vector<std::int32_t> sum(std::size_t(frames * 2), 0);
    ring.mixInto(sum.data(), frames);
    return sum;
}

} // namespace

TEST(SampleRingTest, FramesComeOutInOrderAcrossTheWrapOnBothSides) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        SampleRing ring(channels, 100); // 128 frames
        EXPECT_EQ(ring.capacity(), 128);
        EXPECT_EQ(write(ring, 1000), 128); // no more than the free space
        std::int64_t next = 1;
        for (int round = 0; round < 10; ++round) {
            const auto sum = take(ring, 50);
            for (std::size_t f = 0; f < 50; ++f, ++next) {
                ASSERT_EQ(sum[2 * f], next);
                ASSERT_EQ(sum[2 * f + 1], next);
            }
            EXPECT_EQ(write(ring, 50), 50);
        }
        EXPECT_EQ(ring.missed(), 0);
        EXPECT_EQ(ring.buffered(), 128);
    }
}

// The consumer takes its frames on time: what was not written plays as silence, is counted, and the
// producer drops as many decoded frames before it writes again, so nothing plays late.
TEST(SampleRingTest, ASlowProducerUnderrunsIntoSilenceNeverIntoLateOrOldSamples) {
    SampleRing ring(1, 64);
    write(ring, 64);
    auto sum = take(ring, 64);
    EXPECT_EQ(sum[2 * 63], 64);
    sum = take(ring, 40); // nothing written: 40 frames of silence
    EXPECT_TRUE(std::all_of(sum.begin(), sum.end(), [](std::int32_t v) { return v == 0; }));
    EXPECT_EQ(ring.missed(), 40);
    EXPECT_EQ(ring.behind(), 40);
    EXPECT_TRUE(ring.writable().empty()); // the old slots are not written while behind
    ring.caughtUp(40);                    // the producer decoded and dropped frames 64..103
    EXPECT_EQ(ring.behind(), 0);
    write(ring, 30);
    // Half written, half missing: frames 104..118 play on their own output frames, then silence again.
    sum = take(ring, 50);
    for (std::size_t f = 0; f < 30; ++f)
        ASSERT_EQ(sum[2 * f], std::int32_t(104 + f + 1));
    for (std::size_t f = 30; f < 50; ++f)
        ASSERT_EQ(sum[2 * f], 0);
    EXPECT_EQ(ring.missed(), 60);
    EXPECT_EQ(ring.behind(), 20);
}

TEST(SampleRingTest, RejectsShapesItCannotMix) {
    EXPECT_THROW(SampleRing(3, 10), std::invalid_argument);
    EXPECT_THROW(SampleRing(1, 0), std::invalid_argument);
}
