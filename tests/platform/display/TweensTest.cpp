/*
 * Checks the easing curves and the life of a tween on a loop whose clock the tests move by hand.
 * The fixture installs a fresh manual-clock main loop before each test; running tweens sit in
 * static state behind Tweens, so they are cleared on both sides of a test. A test starts tweens
 * with Tweens::to, drives frames with advance or frame, then reads the object's properties, the
 * callback counters and Tweens::count. The last test stands outside the fixture and does the same
 * setup and cleanup itself.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/Quad.h"
#include "platform/display/Stage.h"
#include "platform/display/Tween.h"

#include <gtest/gtest.h>

using namespace kite;

namespace {

class TweensTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tweens::clear();
        loop = EventLoop::useManualClock();
    }
    void TearDown() override {
        Tweens::clear();
        EventLoop::setMain(nullptr);
    }
    std::shared_ptr<EventLoop> loop;
    std::shared_ptr<Quad> card = std::make_shared<Quad>(10, 10);
};

TEST(EaseTest, ValuesAtTheEndsAndTheMiddle) {
    struct Case {
        Easing e;
        double t, expected;
    };
    // Halfway through, EaseOut has covered 0.75 of the way, as 1 - 0.5 * 0.5 does, and EaseOutBack
    // is already past its target at about 1.088.
    const Case cases[] = {
        {Easing::Linear, 0, 0},      {Easing::Linear, 0.5, 0.5},   {Easing::Linear, 1, 1},
        {Easing::EaseOut, 0, 0},     {Easing::EaseOut, 0.5, 0.75}, {Easing::EaseOut, 1, 1},
        {Easing::EaseOutBack, 0, 0}, {Easing::EaseOutBack, 1, 1},  {Easing::EaseOutBack, 0.5, 1.0876975},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ease(c.e, c.t), c.expected, 1e-9) << int(c.e) << " at " << c.t;

    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, ease(Easing::EaseOutBack, i / 100.0));
    EXPECT_GT(peak, 1.09) << "back ease-out overshoots by about 10%";
}

TEST_F(TweensTest, RunsOnTheMainLoopFramesAndCompletes) {
    int completed = 0;
    card->setX(100);
    // x runs from 100 to 900 in 800 ms, so after 400 ms it is 100 + 800 / 2 = 500, and alpha is
    // halfway from 1 to 0.
    Tweens::to(card, 0.8, {.x = 900, .alpha = 0}, Easing::Linear, [&] { ++completed; });
    EXPECT_TRUE(Tweens::isTweening(card.get()));
    loop->advance(400, 10);
    EXPECT_NEAR(card->x(), 500, 1e-6);
    EXPECT_NEAR(card->alpha(), 0.5, 1e-6);
    EXPECT_EQ(completed, 0);
    loop->advance(400, 10);
    EXPECT_DOUBLE_EQ(card->x(), 900);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(Tweens::isTweening(card.get()));
    EXPECT_EQ(Tweens::count(), 0);
}

TEST_F(TweensTest, TweensAdvanceBeforeOtherFrameListeners) {
    double seen = -1;
    // Registered before the tween starts, yet it must read 10: the tween ends within the single
    // 100 ms frame, and x has to be written before this listener runs.
    loop->addFrameListener([&](double) { seen = card->x(); }, 0);
    Tweens::to(card, 0.1, {.x = 10}, Easing::Linear);
    loop->advance(100, 100);
    EXPECT_DOUBLE_EQ(seen, 10) << "the stage saw the value of this frame";
}

TEST_F(TweensTest, ANewTweenTakesOverItsPropertiesOnly) {
    int firstDone = 0, secondDone = 0;
    Tweens::to(card, 1.0, {.x = 100, .y = 100}, Easing::Linear, [&] { ++firstDone; });
    loop->advance(500, 50);
    // Takes x away from the first tween at 50. Half of the new second covers half of the 150 down
    // to -100, giving -25, while y goes on to 100.
    Tweens::to(card, 1.0, {.x = -100}, Easing::Linear, [&] { ++secondDone; });
    loop->advance(500, 50);
    EXPECT_DOUBLE_EQ(card->y(), 100) << "the old tween still runs y to its end";
    EXPECT_NEAR(card->x(), 50 - 75, 1e-6) << "x follows only the new tween, from 50";
    EXPECT_EQ(firstDone, 1) << "y still completes, with its callback";
    loop->advance(500, 50);
    EXPECT_DOUBLE_EQ(card->x(), -100);
    EXPECT_EQ(secondDone, 1);
}

TEST_F(TweensTest, ATweenWhollyTakenOverEndsSilently) {
    int oldDone = 0, newDone = 0;
    Tweens::to(card, 1.0, {.x = 100}, Easing::EaseOut, [&] { ++oldDone; });
    loop->advance(200, 50);
    // x was the old tween's one property, so nothing is left for it to run and it goes without its
    // callback.
    Tweens::to(card, 0.5, {.x = 0, .scaleX = 2}, Easing::EaseOut, [&] { ++newDone; });
    EXPECT_EQ(Tweens::count(), 1);
    loop->advance(2000, 50);
    EXPECT_EQ(oldDone, 0);
    EXPECT_EQ(newDone, 1);
    EXPECT_DOUBLE_EQ(card->x(), 0);
}

TEST_F(TweensTest, AnObjectTakenOffTheStageStillFinishes) {
    auto stage = std::make_shared<Stage>(1920, 1080);
    stage->addChild(card);
    std::weak_ptr<Quad> weak = card;
    bool done = false;
    Tweens::to(card, 0.8, {.x = -500}, Easing::EaseOut, [&] { done = true; });
    card->removeFromParent();
    // Drops the test's last strong reference, so only the tween can keep the object alive. The
    // 1000 ms below outlast its 800 ms.
    card.reset();
    ASSERT_FALSE(weak.expired()) << "the tween holds its object";
    loop->advance(1000);
    EXPECT_TRUE(done);
    EXPECT_TRUE(weak.expired()) << "and lets it go when it ends";
}

TEST_F(TweensTest, ZeroDurationCompletesOnTheNextFrame) {
    bool done = false;
    Tweens::to(card, 0, {.scaleY = 3}, Easing::EaseOut, [&] { done = true; });
    EXPECT_FALSE(done);
    loop->frame();
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(card->scaleY(), 3);
}

TEST_F(TweensTest, ACompletionMayChainTweensWhichStartOnTheFollowingFrame) {
    std::vector<double> xs;
    Tweens::to(card, 0.1, {.x = 10}, Easing::Linear, [&] {
        xs.push_back(card->x());
        // The single 100 ms frame is long enough to finish this tween too, so x staying at 10
        // shows that it waited.
        Tweens::to(card, 0.1, {.x = 20}, Easing::Linear, [&] { xs.push_back(card->x()); });
    });
    loop->advance(100, 100);
    EXPECT_EQ(xs, (std::vector<double>{10}));
    EXPECT_DOUBLE_EQ(card->x(), 10) << "the chained tween did not advance in the frame that started it";
    loop->advance(100, 100);
    EXPECT_EQ(xs, (std::vector<double>{10, 20}));
}

TEST_F(TweensTest, StopDropsWithoutCompleting) {
    bool done = false;
    auto id = Tweens::to(card, 1, {.x = 10}, Easing::Linear, [&] { done = true; });
    auto other = std::make_shared<Quad>(1, 1);
    Tweens::to(other, 1, {.y = 10});
    // stop takes the id that to() returned, stopTweensOf the object. x stays 0 because no frame
    // ran before the stop.
    Tweens::stop(id);
    EXPECT_FALSE(Tweens::isTweening(card.get()));
    Tweens::stopTweensOf(other.get());
    loop->advance(2000);
    EXPECT_FALSE(done);
    EXPECT_DOUBLE_EQ(card->x(), 0);
    EXPECT_THROW(Tweens::to(nullptr, 1, {.x = 1}), std::invalid_argument);
}

TEST_F(TweensTest, FollowsTheMainLoopWhenItIsReplaced) {
    Tweens::to(card, 0.1, {.x = 10}, Easing::Linear);
    // Keeps the replaced loop alive so that it can still be advanced. The x tween was made under
    // it but finishes on the new loop together with y.
    auto first = loop;
    loop = EventLoop::useManualClock();
    Tweens::to(card, 0.1, {.y = 10}, Easing::Linear);
    first->advance(100, 100); // the old loop no longer drives tweens
    EXPECT_DOUBLE_EQ(card->y(), 0);
    loop->advance(100, 100);
    EXPECT_DOUBLE_EQ(card->x(), 10);
    EXPECT_DOUBLE_EQ(card->y(), 10);
}

} // namespace

TEST(TweensFrames, ATweenMadeLateInAFrameCountsOnlyTheTimeSinceItWasMade) {
    auto loop = kite::EventLoop::useManualClock();
    kite::Tweens::clear();
    auto obj = std::make_shared<kite::Container>();
    loop->advance(100); // frames so far; the next one covers 100 ms .. 116.7 ms
    // Made 400 ms into a long frame (work before it took the time): that time is not the tween's.
    auto& clock = static_cast<kite::ManualClock&>(loop->clock());
    // Moves the clock without running a frame, so the next frame sees 400 ms elapsed although the
    // tween is made at the very end of them.
    clock.set(loop->now() + 400);
    bool done = false;
    kite::Tweens::to(obj, 1.0, {.x = 100}, kite::Easing::Linear, [&] { done = true; });
    loop->frame(); // elapsed 400 ms, of which the tween lived 0
    EXPECT_NEAR(obj->x(), 0, 1e-9);
    loop->advance(500);
    // The tolerance allows for whole frames: one of 16.7 ms moves x by about 1.7.
    EXPECT_NEAR(obj->x(), 50, 2);
    EXPECT_FALSE(done);
    loop->advance(520);
    EXPECT_TRUE(done);
    kite::Tweens::clear();
    kite::EventLoop::setMain(nullptr);
}
