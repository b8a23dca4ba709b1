/*
 * Checks the fake engine's channels against a clock that moves only when the test advances it.
 * Positions and ends follow from that clock and the sound's length, and end handlers run on the
 * loop. The engine also logs plays and stops with their times, which the tests read back to see
 * what was asked for and what was granted.
 */
#include "platform/audio/FakeAudioEngine.h"

#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

using namespace kite;

namespace {

struct FakeAudioEngineTest : ::testing::Test {
    // Installed as the main loop before any sound is played: the engine is handed no loop, yet its
    // channels follow this one. TearDown removes it again.
    std::shared_ptr<EventLoop> loop = EventLoop::useManualClock();
    std::shared_ptr<FakeAudioEngine> fake = std::make_shared<FakeAudioEngine>();
    std::shared_ptr<Sound> tenSeconds = Sound::silent(10000);
    void TearDown() override { EventLoop::setMain(nullptr); }
};

} // namespace

TEST_F(FakeAudioEngineTest, PositionFollowsTheClockAndAStopResumesWhereItWas) {
    auto ch = fake->play(tenSeconds, 5300);
    ASSERT_NE(ch, nullptr);
    EXPECT_DOUBLE_EQ(ch->position(), 5300);
    loop->advance(250);
    EXPECT_DOUBLE_EQ(ch->position(), 5550);
    ch->stop();
    EXPECT_FALSE(ch->isPlaying());
    loop->advance(1000);
    EXPECT_DOUBLE_EQ(ch->position(), 5550); // a stopped channel keeps nothing running

    auto again = fake->play(tenSeconds, ch->position());
    EXPECT_DOUBLE_EQ(again->position(), 5550);
    loop->advance(100);
    EXPECT_DOUBLE_EQ(again->position(), 5650);

    ASSERT_EQ(fake->plays().size(), 2u);
    EXPECT_DOUBLE_EQ(fake->plays()[0].startMs, 5300);
    EXPECT_DOUBLE_EQ(fake->plays()[0].time, 0);
    EXPECT_DOUBLE_EQ(fake->plays()[1].startMs, 5550);
    // The second play came after advances of 250 and 1000 ms, so it is logged at 1250.
    EXPECT_DOUBLE_EQ(fake->plays()[1].time, 1250);
    ASSERT_EQ(fake->stops().size(), 1u);
    EXPECT_DOUBLE_EQ(fake->stops()[0].position, 5550);
    EXPECT_DOUBLE_EQ(fake->stops()[0].time, 250);
}

TEST_F(FakeAudioEngineTest, EndsOnTheLoopAtTheRemainingLength) {
    auto ch = fake->play(tenSeconds, 9000);
    std::vector<double> ends;
    ch->setOnEnd([&] { ends.push_back(loop->now()); });
    // 10000 - 9000 leaves 1000 ms, counted from clock time 0.
    EXPECT_DOUBLE_EQ(ch->endTime(), 1000);
    loop->advance(999);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(ch->isPlaying());
    // This runs the clock to 5999, yet the handler must see 1000: the loop stops at each timer's
    // due time on the way.
    loop->advance(5000);
    ASSERT_EQ(ends, std::vector<double>{1000});
    EXPECT_FALSE(ch->isPlaying());
    EXPECT_DOUBLE_EQ(ch->position(), 10000); // capped at the length
    ch->stop();                              // after the end: nothing, and no stop is recorded
    EXPECT_TRUE(fake->stops().empty());
}

TEST_F(FakeAudioEngineTest, StopCancelsTheEnd) {
    int ends = 0;
    auto a = fake->play(tenSeconds, 0);
    auto b = fake->play(tenSeconds, 0);
    a->setOnEnd([&] { ++ends; });
    b->setOnEnd([&] { ++ends; });
    loop->advance(500);
    a->stop();
    fake->stopAll();
    loop->advance(20000);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(b->isPlaying());
    // One stop from the channel itself and one from stopAll(), which does not log the already
    // stopped channel again.
    EXPECT_EQ(fake->stops().size(), 2u);
}

TEST_F(FakeAudioEngineTest, StartOnOrAfterTheEndOfTheSound) {
    int ends = 0;
    auto ch = fake->play(tenSeconds, 12000); // clamped to the length: ends on the next turn
    // Setting the handler after play() is early enough even with nothing left to play, because the
    // end waits for the loop.
    ch->setOnEnd([&] { ++ends; });
    EXPECT_DOUBLE_EQ(ch->position(), 10000);
    loop->advance(0);
    EXPECT_EQ(ends, 1);
    EXPECT_DOUBLE_EQ(fake->plays()[0].startMs, 10000);
}

TEST_F(FakeAudioEngineTest, ChannelLimitGivesNullWhenNoneIsFree) {
    fake->setChannelLimit(2);
    auto a = fake->play(tenSeconds, 0);
    auto b = fake->play(Sound::silent(100), 0);
    EXPECT_EQ(fake->play(tenSeconds, 0), nullptr);
    EXPECT_EQ(fake->activeChannels(), 2u);
    loop->advance(100); // b ends and frees its channel
    EXPECT_NE(fake->play(tenSeconds, 0), nullptr);
    a->stop();
    EXPECT_NE(fake->play(tenSeconds, 0), nullptr);
    EXPECT_EQ(fake->play(nullptr, 0), nullptr);

    std::vector<bool> started;
    for (const auto& p : fake->plays())
        started.push_back(p.started);
    // Refused plays are logged too: the third found both channels taken, and the last was the null
    // sound.
    EXPECT_EQ(started, (std::vector<bool>{true, true, false, true, true, false}));
    FakeAudioEngine eight; // the default limit
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(eight.play(tenSeconds, 0), nullptr);
    EXPECT_EQ(eight.play(tenSeconds, 0), nullptr);
}

TEST_F(FakeAudioEngineTest, ADroppedChannelPlaysOnAndHoldsItsSlot) {
    fake->setChannelLimit(1);
    int ends = 0;
    // The returned pointer is gone after this statement, so the engine itself has to keep the
    // channel alive until its end at 300 ms.
    fake->play(Sound::silent(300), 0)->setOnEnd([&] { ++ends; });
    EXPECT_EQ(fake->play(tenSeconds, 0), nullptr);
    loop->advance(300);
    EXPECT_EQ(ends, 1);
    EXPECT_NE(fake->play(tenSeconds, 0), nullptr);
}

TEST_F(FakeAudioEngineTest, TimedStartsWaitForTheirTime) {
    auto a = fake->play(Sound::silent(400), 0);
    std::shared_ptr<SoundChannel> b;
    // B 200 ms after A's end, through a timer and a StartAt scope as the sound player does it.
    a->setOnEnd([&] {
        // Counted from the channel's end and not from the moment the handler runs, so a late loop
        // would not shift the start. Here it is 400 + 200 = 600.
        const double at = a->endTime() + 200;
        // The time is captured by value because it is a local of the handler, which has returned
        // when the timer fires.
        loop->setTimeout(at - loop->now(), [&, at] {
            // The scope must still be alive during play(), which takes its start time from it.
            AudioEngine::StartAt timed(at);
            b = fake->play(tenSeconds, 0);
        });
    });
    loop->advance(650);
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(fake->plays()[1].startAt, 600);

    // playAt in the future holds the position until then; in the past it starts now.
    auto later = fake->playAt(tenSeconds, 1000, loop->now() + 50);
    EXPECT_DOUBLE_EQ(later->position(), 1000);
    EXPECT_TRUE(later->isPlaying());
    loop->advance(80);
    // The start was set for 650 + 50 = 700 and the clock is now at 730, so 30 ms have played from
    // 1000.
    EXPECT_DOUBLE_EQ(later->position(), 1030);
    EXPECT_DOUBLE_EQ(later->endTime(), 650 + 50 + 9000);
    auto late = fake->playAt(tenSeconds, 0, 10);
    // Time 10 is long past, so the start moves up to the current 730 and nothing of the sound is
    // skipped.
    EXPECT_DOUBLE_EQ(fake->plays().back().startAt, 730);
    EXPECT_DOUBLE_EQ(late->position(), 0);
}
