#include "platform/audio/Mixer.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

using namespace kite;

namespace {

/// A sound whose frame i reads (i + 1, -(i + 1)), so the output tells which frame played where.
std::shared_ptr<Sound> ramp(int frames, int rate = 1000) {
    std::vector<std::int16_t> s;
    for (int i = 0; i < frames; ++i) {
        s.push_back(static_cast<std::int16_t>(i + 1));
        s.push_back(static_cast<std::int16_t>(-(i + 1)));
    }
    return std::make_shared<Sound>(rate, 2, std::move(s));
}

std::shared_ptr<Sound> constant(int frames, std::int16_t value, int rate = 1000, int channels = 1) {
    return std::make_shared<Sound>(rate, channels,
                                   std::vector<std::int16_t>(std::size_t(frames * channels), value));
}

/// A mixer on the manual clock: at 1000 Hz a frame is a millisecond. The device renders `period` frames
/// at a time; the test moves the clock between renders. The mixer's decoding side runs on the test's
/// thread, before and after each render (as the decoding thread does when it keeps up).
struct MixerTest : ::testing::Test {
    std::shared_ptr<EventLoop> loop = EventLoop::useManualClock();
    std::unique_ptr<Mixer> mixer = make(1000, 30);
    std::vector<std::int16_t> out;

    std::unique_ptr<Mixer> make(int rate, double leadMs, std::size_t channels = 4) {
        return std::make_unique<Mixer>(Mixer::Options{.rate = rate,
                                                      .channels = channels,
                                                      .leadMs = leadMs,
                                                      .clock = [] { return EventLoop::main().now(); },
                                                      .decodeThread = false});
    }
    void render(int frames) {
        const std::size_t at = out.size();
        out.resize(at + std::size_t(frames) * 2);
        mixer->decodeAhead();
        mixer->render(out.data() + at, frames);
        mixer->decodeAhead();
    }
    std::int16_t left(std::size_t frame) const { return out[frame * 2]; }
    void TearDown() override { EventLoop::setMain(nullptr); }
};

} // namespace

TEST_F(MixerTest, MixesSamplesExactlySummedAndLimited) {
    mixer->play(ramp(25), 0);
    mixer->play(constant(5, 100), 0); // mono: both sides
    render(10);
    render(10);
    render(10);
    for (int i = 0; i < 25; ++i) {
        const int extra = i < 5 ? 100 : 0;
        ASSERT_EQ(out[2 * i], i + 1 + extra) << i;
        ASSERT_EQ(out[2 * i + 1], -(i + 1) + extra) << i;
    }
    for (int i = 25; i < 30; ++i)
        EXPECT_EQ(left(i), 0);

    mixer->play(constant(4, 30000, 1000, 2), 0);
    mixer->play(constant(4, 30000, 1000, 2), 0);
    mixer->play(constant(4, -30000), 0);
    mixer->play(constant(4, -30000), 0);
    mixer->play(constant(4, -30000), 0);
    render(4); // the fifth sound found no channel: 30000 * 2 - 30000 * 2 = 0
    EXPECT_EQ(left(30), 0);
    loop->runDue();
    mixer->play(constant(2, 30000), 0);
    mixer->play(constant(2, 30000), 0);
    mixer->play(constant(2, -30000), 0)->stop();
    render(2);
    EXPECT_EQ(left(34), 29204); // 60000 is brought down to the limiter's ceiling, not clipped
}

TEST_F(MixerTest, PositionCountsRenderedFramesAndAStopResumesOnTheNextSample) {
    mixer = make(44100, 30);
    auto sound = ramp(5000, 44100);
    auto ch = mixer->play(sound, 0);
    render(1000);
    const double stoppedAt = ch->position(); // 22.675... ms
    EXPECT_DOUBLE_EQ(stoppedAt, 1000 * 1000.0 / 44100);
    ch->stop();
    render(300); // silence while stopped
    EXPECT_DOUBLE_EQ(ch->position(), stoppedAt);

    auto resumed = mixer->play(sound, stoppedAt);
    EXPECT_DOUBLE_EQ(resumed->position(), stoppedAt);
    render(500);
    EXPECT_DOUBLE_EQ(resumed->position(), 1500 * 1000.0 / 44100);
    // Frames 0..999, 300 frames of silence, then frame 1000 on: nothing repeated, nothing skipped.
    EXPECT_EQ(left(999), 1000);
    EXPECT_EQ(left(1000), 0);
    EXPECT_EQ(left(1300), 1001);
    EXPECT_EQ(left(1799), 1500);

    // A start given in ms lands on that frame and reads that position at once.
    auto at = mixer->play(sound, 100);
    EXPECT_DOUBLE_EQ(at->position(), 100);
    const std::size_t first = out.size() / 2;
    render(1);
    EXPECT_EQ(left(first), 4410 + 1 + 1501);
}

TEST_F(MixerTest, EndIsNotifiedOnTheLoopWithTheTimeOfTheFrameAfterTheLast) {
    auto ch = mixer->play(ramp(25), 0);
    std::vector<double> ends;
    ch->setOnEnd([&] { ends.push_back(loop->now()); });
    // Frame 0 renders at 0, so it is at -30 on the timeline (30 ms of lead): the end, frame 25, at -5.
    EXPECT_DOUBLE_EQ(ch->endTime(), -5);
    render(10);
    loop->advance(10, 0);
    render(10);
    loop->advance(10, 0);
    EXPECT_TRUE(ends.empty());
    render(10); // mixes the last 5 frames and posts the end
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(ch->isPlaying());
    loop->runDue();
    EXPECT_EQ(ends, std::vector<double>{20});
    EXPECT_DOUBLE_EQ(ch->endTime(), -5);
    EXPECT_DOUBLE_EQ(ch->endTime(), mixer->timeOfFrame(25));
    EXPECT_FALSE(ch->isPlaying());
    EXPECT_DOUBLE_EQ(ch->position(), 25);
    EXPECT_EQ(mixer->renderedFrames(), 30);
}

TEST_F(MixerTest, StopAfterTheLastFrameButBeforeTheNotificationSuppressesIt) {
    int ends = 0;
    auto a = mixer->play(ramp(5), 0);
    auto b = mixer->play(ramp(5), 0);
    auto c = mixer->play(ramp(50), 0);
    for (auto* ch : {&a, &b, &c})
        (*ch)->setOnEnd([&] { ++ends; });
    render(10);
    a->stop();
    mixer->stopAll();
    EXPECT_FALSE(b->isPlaying());
    EXPECT_FALSE(c->isPlaying());
    EXPECT_DOUBLE_EQ(c->position(), 10);
    render(10);
    loop->runDue();
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(left(15), 0); // c no longer mixed
}

TEST_F(MixerTest, TimedStartLandsOnTheFrameOfItsTime) {
    render(10);
    loop->advance(10, 0);
    render(10);
    // Frame f is at f - 30 on the timeline: time 47 is frame 77, well after the 20 frames rendered.
    auto ch = mixer->playAt(ramp(10), 0, 47);
    EXPECT_EQ(mixer->frameAtTime(47), 77);
    EXPECT_DOUBLE_EQ(ch->endTime(), 57);
    for (int i = 0; i < 8; ++i)
        render(10);
    EXPECT_EQ(left(76), 0);
    EXPECT_EQ(left(77), 1);
    EXPECT_EQ(left(86), 10);

    // Too late for its frame: starts on the next frame rendered, from its own start (nothing skipped).
    auto late = mixer->playAt(ramp(10), 0, -100);
    const std::size_t next = std::size_t(mixer->renderedFrames());
    render(10);
    EXPECT_EQ(left(next), 1);
    EXPECT_TRUE(late->isPlaying());
}

TEST_F(MixerTest, SoundAfterAnEndKeepsItsGapDespiteRenderJitterAndALateLoop) {
    // 44100 Hz, 1024-frame renders, a loop that serves the timer 15 ms late: B asked for 200 ms after A's
    // end lands 8820 frames after it; renders that run late move the estimate of the device's pace by at
    // most their lateness.
    struct Case {
        double jitterMs;
        std::int64_t tolerance;
    };
    for (const Case c : {Case{0, 0}, Case{3, 132}}) {
        SCOPED_TRACE(c.jitterMs);
        loop = EventLoop::useManualClock();
        out.clear();
        mixer = make(44100, 1024 * 1000.0 / 44100 + 20);
        std::mt19937 rng(11);
        auto a = constant(13230, 5000, 44100); // 300 ms, every sample sounds
        auto b = constant(4410, 7000, 44100);
        std::shared_ptr<SoundChannel> chB;
        auto chA = mixer->play(a, 0);
        chA->setOnEnd([&] {
            const double at = chA->endTime() + 200;
            loop->setTimeout(at - loop->now() + 15, [&, at] {
                AudioEngine::StartAt timed(at);
                chB = mixer->play(b, 0);
            });
        });
        const double period = 1024 * 1000.0 / 44100;
        for (int k = 0; k < 60; ++k) {
            const double due = k * period + std::uniform_real_distribution<double>(0, c.jitterMs)(rng);
            loop->advance(std::max(0.0, due - loop->now()), 1000.0 / 60);
            render(1024);
        }
        ASSERT_NE(chB, nullptr);
        std::int64_t lastA = -1, firstB = -1;
        for (std::size_t f = 0; f < out.size() / 2; ++f) {
            if (left(f) == 5000) lastA = std::int64_t(f);
            if (left(f) == 7000 && firstB < 0) firstB = std::int64_t(f);
        }
        EXPECT_EQ(lastA, 13229);
        EXPECT_NEAR(double(firstB - (lastA + 1)), 8820, double(c.tolerance));
    }
}

TEST_F(MixerTest, SoundTimedAfterAnEndedChannelKeepsItsGapInFramesWhateverTheClockEstimateDoes) {
    // The device clock's reading jumps by up to 15 ms between renders, so the estimate of when frame 0
    // played moves between A's end and B's start; B named after A lands exactly 8820 frames after it.
    loop = EventLoop::useManualClock();
    double skew = 0;
    mixer =
        std::make_unique<Mixer>(Mixer::Options{.rate = 44100,
                                               .channels = 4,
                                               .leadMs = 1024 * 1000.0 / 44100 + 20,
                                               .clock = [&skew] { return EventLoop::main().now() + skew; },
                                               .decodeThread = false});
    std::mt19937 rng(7);
    auto a = constant(13230, 5000, 44100);
    auto b = constant(4410, 7000, 44100);
    std::shared_ptr<SoundChannel> chB;
    auto chA = mixer->play(a, 0);
    chA->setOnEnd([&] {
        const double at = chA->endTime() + 200;
        loop->setTimeout(at - loop->now(), [&, at] {
            AudioEngine::StartAt timed(at, chA, 200);
            chB = mixer->play(b, 0);
        });
    });
    const double period = 1024 * 1000.0 / 44100;
    for (int k = 0; k < 60; ++k) {
        skew = std::uniform_real_distribution<double>(-15, 15)(rng);
        loop->advance(std::max(0.0, k * period - loop->now()), 1000.0 / 60);
        render(1024);
    }
    ASSERT_NE(chB, nullptr);
    std::int64_t lastA = -1, firstB = -1;
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        if (left(f) == 5000) lastA = std::int64_t(f);
        if (left(f) == 7000 && firstB < 0) firstB = std::int64_t(f);
    }
    EXPECT_EQ(lastA, 13229);
    EXPECT_EQ(firstB - (lastA + 1), 8820);
}

TEST_F(MixerTest, ChannelLimitAndSoundsItCannotMix) {
    auto two = make(1000, 30, 2);
    std::swap(mixer, two);
    auto a = mixer->play(ramp(5), 0);
    auto b = mixer->play(ramp(50), 0);
    EXPECT_EQ(mixer->play(ramp(5), 0), nullptr);
    EXPECT_EQ(mixer->activeChannels(), 2u);
    render(10); // a is mixed to its end: its channel is free again
    EXPECT_NE(mixer->play(ramp(5), 0), nullptr);

    EXPECT_EQ(mixer->play(nullptr, 0), nullptr);
    b->stop();
    EXPECT_EQ(mixer->play(ramp(5, 44100), 0), nullptr); // not at the mixer's rate
    EXPECT_EQ(mixer->play(constant(5, 1, 1000, 3), 0), nullptr);
}

TEST_F(MixerTest, SilentSoundsAndStartsPastTheEnd) {
    int ends = 0;
    auto silent = mixer->play(Sound::silent(25, 1000), 0);
    auto past = mixer->play(ramp(10), 400); // clamped to its length: nothing to play
    silent->setOnEnd([&] { ++ends; });
    past->setOnEnd([&] { ++ends; });
    EXPECT_DOUBLE_EQ(past->position(), 10);
    render(10);
    loop->runDue();
    EXPECT_EQ(ends, 1);
    render(20);
    loop->runDue();
    EXPECT_EQ(ends, 2);
    for (std::size_t f = 0; f < 30; ++f)
        EXPECT_EQ(left(f), 0);
}

TEST_F(MixerTest, ChannelsOutliveTheMixer) {
    auto ch = mixer->play(ramp(50), 0);
    ch->setOnEnd([] { FAIL() << "no end after the mixer is gone"; });
    render(10);
    mixer.reset();
    EXPECT_FALSE(ch->isPlaying());
    EXPECT_DOUBLE_EQ(ch->position(), 10);
    ch->stop();
    loop->runDue();
}

TEST_F(MixerTest, APassQueuedBehindAPlayingChannelFollowsItWithoutAGap) {
    // B is queued while A still plays (a loop's next pass): its first frame is the one after A's last;
    // with a gap, that many frames later.
    for (int gap : {0, 7}) {
        SCOPED_TRACE(gap);
        out.clear();
        mixer = make(1000, 30);
        auto chA = mixer->play(ramp(50), 0);
        render(20);
        std::shared_ptr<SoundChannel> chB;
        {
            AudioEngine::StartAt timed(chA->endTime() + gap, chA, gap);
            chB = mixer->play(constant(10, 9000), 0);
        }
        ASSERT_NE(chB, nullptr);
        render(80);
        EXPECT_EQ(left(49), 50); // A's last frame
        for (int f = 50; f < 50 + gap; ++f)
            EXPECT_EQ(left(std::size_t(f)), 0) << f;
        EXPECT_EQ(left(std::size_t(50 + gap)), 9000);
        EXPECT_EQ(left(std::size_t(59 + gap)), 9000);
        EXPECT_EQ(left(std::size_t(60 + gap)), 0);
    }
}

TEST_F(MixerTest, AStreamedSoundMixesAsItsWholeDecodeAndResumesOnItsFrame) {
    std::ifstream in(std::string(VELMI_FIXTURES) + "/audio/six-seconds.mp3", std::ios::binary);
    const std::vector<std::uint8_t> mp3{std::istreambuf_iterator<char>(in), {}};
    const auto streamed = Sound::streamMp3(mp3);
    const auto whole = Sound::decodeMp3(mp3);
    ASSERT_TRUE(streamed && whole);
    auto mixAll = [&](const std::shared_ptr<Sound>& sound, double fromMs) {
        loop = EventLoop::useManualClock();
        out.clear();
        mixer = make(44100, 30);
        EXPECT_NE(mixer->play(sound, fromMs), nullptr);
        while (mixer->activeChannels() > 0)
            render(1024);
        return out;
    };
    for (double fromMs : {0.0, 2345.6}) {
        SCOPED_TRACE(fromMs);
        const auto a = mixAll(streamed, fromMs);
        const auto b = mixAll(whole, fromMs);
        EXPECT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b);
    }
}

// A decoder that does not keep up: the ring plays what play() decoded, then silence for the frames it
// missed (traced once the decoding side runs again), and then every sample on its own frame again.
TEST_F(MixerTest, AStreamWhoseDecoderFallsBehindPlaysSilenceThenItsOwnFramesAgain) {
    std::ifstream in(std::string(VELMI_FIXTURES) + "/audio/six-seconds.mp3", std::ios::binary);
    const std::vector<std::uint8_t> mp3{std::istreambuf_iterator<char>(in), {}};
    const auto streamed = Sound::streamMp3(mp3);
    const auto whole = Sound::decodeMp3(mp3);
    ASSERT_TRUE(streamed && whole);
    std::vector<std::string> traced;
    setTraceSink([&](std::string_view line) { traced.emplace_back(line); });
    mixer = make(44100, 30);
    ASSERT_NE(mixer->play(streamed, 0), nullptr);
    for (int i = 0; i < 20; ++i) { // 20480 frames with only the ring that play() filled (16384 frames)
        out.resize(out.size() + 2048);
        mixer->render(out.data() + out.size() - 2048, 1024);
    }
    EXPECT_TRUE(traced.empty());
    render(2048); // decodes ahead (and traces), then renders
    setTraceSink(nullptr);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_NE(traced[0].find("4096 frames played as silence"), std::string::npos) << traced[0];
    const auto& s = whole->samples();
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        const bool missed = f >= 16384 && f < 20480;
        ASSERT_EQ(out[2 * f], missed ? 0 : s[2 * f]) << f;
        ASSERT_EQ(out[2 * f + 1], missed ? 0 : s[2 * f + 1]) << f;
    }
}

// Starts, stops and the decoding run on the loop's, the device's and the decoding thread at once: every
// channel ends or stops, and none is mixed after its stop.
TEST_F(MixerTest, StartsAndStopsFromTheLoopWhileTheDeviceRendersOnItsThread) {
    std::ifstream in(std::string(VELMI_FIXTURES) + "/audio/two-seconds.mp3", std::ios::binary);
    const auto streamed = Sound::streamMp3({std::istreambuf_iterator<char>(in), {}});
    ASSERT_NE(streamed, nullptr);
    Mixer threaded({.rate = 44100, .channels = 8, .leadMs = 30, .clock = {}});
    std::atomic<bool> done = false;
    std::thread device([&] {
        std::vector<std::int16_t> buffer(512 * 2);
        while (!done) { // about twice the real pace
            threaded.render(buffer.data(), 512);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::vector<std::shared_ptr<SoundChannel>> channels;
    for (int i = 0; i < 200; ++i) {
        if (auto ch = threaded.play(i % 3 ? streamed : ramp(300, 44100), i % 5 * 100.0))
            channels.push_back(ch);
        if (i % 2 && !channels.empty()) channels[std::size_t(i) % channels.size()]->stop();
        if (i % 50 == 49) threaded.stopAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    threaded.stopAll();
    const auto stopped = threaded.renderedFrames();
    while (threaded.renderedFrames() < stopped + 2048)
        std::this_thread::yield();
    done = true;
    device.join();
    EXPECT_GT(channels.size(), 50u);
    EXPECT_EQ(threaded.activeChannels(), 0u);
    for (const auto& ch : channels)
        EXPECT_FALSE(ch->isPlaying());
}

// close() ends the decoding thread with a streamed sound playing: the device's renders from then on are
// silent, no end is notified, and nothing more starts.
TEST_F(MixerTest, CloseEndsTheDecodingThreadAndLeavesTheDeviceSilent) {
    std::ifstream in(std::string(VELMI_FIXTURES) + "/audio/two-seconds.mp3", std::ios::binary);
    const auto streamed = Sound::streamMp3({std::istreambuf_iterator<char>(in), {}});
    ASSERT_NE(streamed, nullptr);
    Mixer threaded({.rate = 44100, .channels = 4, .leadMs = 30, .clock = {}});
    int ends = 0;
    auto music = threaded.play(streamed, 0);
    auto tone = threaded.play(constant(44100, 1000, 44100), 0);
    ASSERT_NE(music, nullptr);
    ASSERT_NE(tone, nullptr);
    music->setOnEnd([&] { ++ends; });
    tone->setOnEnd([&] { ++ends; });
    std::vector<std::int16_t> buffer(512 * 2);
    threaded.render(buffer.data(), 512);
    EXPECT_NE(std::count(buffer.begin(), buffer.end(), std::int16_t{0}), std::ptrdiff_t(buffer.size()));

    threaded.close();
    threaded.render(buffer.data(), 512);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), std::int16_t{0}), std::ptrdiff_t(buffer.size()));
    EXPECT_FALSE(music->isPlaying());
    EXPECT_FALSE(tone->isPlaying());
    EXPECT_EQ(threaded.play(constant(100, 1000, 44100), 0), nullptr);
    loop->runDue();
    EXPECT_EQ(ends, 0);
    threaded.close(); // again, as the destructor does: nothing left to end
}
