#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace kite;

namespace {

class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override { loop = EventLoop::useManualClock(); }
    // Drops the manual loop as the main one, so that the next test does not inherit its timers or
    // its time.
    void TearDown() override { EventLoop::setMain(nullptr); }
    std::shared_ptr<EventLoop> loop;
    std::vector<std::string> log;
};

TEST_F(EventLoopTest, TimersFireByDueTimeThenStartOrder) {
    loop->setTimeout(20, [&] { log.push_back("c20"); });
    loop->setTimeout(10, [&] { log.push_back("a10"); });
    loop->setTimeout(10, [&] { log.push_back("b10"); });
    loop->setTimeout(-5, [&] { log.push_back("neg"); }); // counts as 0
    loop->advance(25, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"neg", "a10", "b10", "c20"}));
}

TEST_F(EventLoopTest, TimerStartedFromCallbackWaitsForALaterTurn) {
    loop->setTimeout(0, [&] {
        log.push_back("outer");
        // Due at once, as the manual clock stands still, yet it must wait for the next runDue.
        // Otherwise a callback that keeps restarting itself with zero delay would never let the
        // turn end.
        loop->setTimeout(0, [&] { log.push_back("inner"); });
    });
    loop->runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"outer"}));
    loop->runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(EventLoopTest, CancelledTimersDoNotFire) {
    TimerId a = loop->setTimeout(10, [&] { log.push_back("a"); });
    // Declared before the first timer because that callback captures it by reference; it gets its
    // real id below, before any timer runs.
    TimerId b = 0;
    loop->setTimeout(5, [&] {
        log.push_back("first");
        loop->clearTimeout(b); // due in the same turn as the canceller
    });
    b = loop->setTimeout(5, [&] { log.push_back("b"); });
    EXPECT_NE(a, 0u);
    EXPECT_TRUE(loop->isPending(a));
    loop->clearTimeout(a);
    // Clearing 0 or an unknown id does nothing. As real ids are not 0, a variable holding 0 can
    // stand for "no timer".
    loop->clearTimeout(0);
    loop->clearTimeout(9999);
    EXPECT_FALSE(loop->isPending(a));
    loop->advance(20, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    EXPECT_FALSE(loop->isPending(b));
}

TEST_F(EventLoopTest, AdvanceInterleavesTimersAndFramesAtTheirTimes) {
    loop->addFrameListener([&](double elapsed) {
        log.push_back("frame@" + std::to_string(int(loop->now())) + "+" + std::to_string(int(elapsed)));
    });
    loop->setTimeout(15, [&] { log.push_back("timer@" + std::to_string(int(loop->now()))); });
    loop->setTimeout(30, [&] { log.push_back("timer@" + std::to_string(int(loop->now()))); });
    // Frames fall every 10 ms, at 10, 20 and 30. The clock still ends at 35, past the last frame.
    loop->advance(35, 10);
    // A timer due together with a frame runs first: the frame runs due timers before its listeners.
    EXPECT_EQ(
        log, (std::vector<std::string>{"frame@10+10", "timer@15", "frame@20+10", "timer@30", "frame@30+10"}));
    EXPECT_DOUBLE_EQ(loop->now(), 35);
}

TEST_F(EventLoopTest, AdvanceKeepsFramesOnTheirGridWithoutDrift) {
    int frames = 0;
    loop->addFrameListener([&](double) { ++frames; });
    // Each step is one frame long, but 1000 / 60 has no exact binary value, so small errors add up
    // over the calls and must not cost or add a frame.
    for (int i = 0; i < 60; ++i)
        loop->advance(1000.0 / 60.0);
    EXPECT_EQ(frames, 60);
    EXPECT_NEAR(loop->now(), 1000, 1e-6);
    // One second in one call is the same sixty frames, although their times add up to a hair more.
    loop->advance(1000);
    EXPECT_EQ(frames, 120);
}

TEST_F(EventLoopTest, FramesOnDemandRunOnlyWhenAskedForAndCountFromTheRequest) {
    std::vector<double> elapsed;
    bool again = false;
    loop->addFrameListener(
        [&](double ms) {
            elapsed.push_back(ms);
            if (again) loop->requestFrame();
        },
        100, FrameDemand::OnRequest);
    loop->advance(1000);
    EXPECT_TRUE(elapsed.empty());
    EXPECT_FALSE(loop->frameWanted());

    // Asked for after a second of rest: one frame, whose time counts from the request.
    loop->requestFrame();
    loop->requestFrame(); // twice is once
    // There is room for six frames in 100 ms, but only the requested one runs. It reports about
    // 16.7 ms, not the second of rest before it.
    loop->advance(100);
    ASSERT_EQ(elapsed.size(), 1u);
    EXPECT_NEAR(elapsed[0], 1000.0 / 60, 1e-6);

    // A listener that asks again each time keeps the frames coming at the frame rate.
    elapsed.clear();
    again = true;
    loop->requestFrame();
    // At 60 frames a second, 500 ms hold 30 frames. The 30th still asks for another, which makes
    // the 31st below.
    loop->advance(500);
    EXPECT_EQ(elapsed.size(), 30u);
    again = false;
    loop->advance(500);
    EXPECT_EQ(elapsed.size(), 31u); // the frame asked for by the last one, then rest

    // A Continuous listener wants every frame while it is registered; with on-demand frames off,
    // every frame runs anyway.
    elapsed.clear();
    FrameListenerId c = loop->addFrameListener([](double) {});
    EXPECT_TRUE(loop->frameWanted());
    // While the second listener keeps frames coming, the on-demand one is called in each of them
    // too: six in 100 ms.
    loop->advance(100);
    EXPECT_EQ(elapsed.size(), 6u);
    loop->removeFrameListener(c);
    loop->advance(100);
    EXPECT_EQ(elapsed.size(), 6u);
    loop->setFramesOnDemand(false);
    loop->advance(100);
    // Six more than before, without a request or a Continuous listener.
    EXPECT_EQ(elapsed.size(), 12u);
}

// A frame asked for at once is wanted like any other; the frame that runs its listeners after the
// request serves it, also when the request came from a task that frame ran first. One asked for by a
// listener is for the next frame.
TEST_F(EventLoopTest, AFrameAskedForAtOnceIsServedByTheNextFrameToDraw) {
    bool askFromListener = false;
    std::vector<bool> urgentInListener;
    loop->addFrameListener(
        [&](double) {
            urgentInListener.push_back(loop->frameUrgent());
            if (askFromListener) loop->requestFrameNow();
        },
        100, FrameDemand::OnRequest);
    EXPECT_FALSE(loop->frameUrgent());
    loop->requestFrameNow();
    EXPECT_TRUE(loop->frameUrgent());
    EXPECT_TRUE(loop->frameWanted());
    loop->frame();
    EXPECT_FALSE(loop->frameUrgent());
    EXPECT_FALSE(loop->frameWanted());

    loop->post([&] { loop->requestFrameNow(); });
    loop->frame();
    EXPECT_FALSE(loop->frameUrgent());

    askFromListener = true;
    loop->requestFrame();
    loop->frame();
    EXPECT_TRUE(loop->frameUrgent());
    EXPECT_TRUE(loop->frameWanted());
    EXPECT_EQ(urgentInListener, (std::vector<bool>{false, false, false}));
}

TEST_F(EventLoopTest, AFrameAskedForByAWorkerEndsTheWait) {
    std::thread worker([&] {
        // The pause gives the main thread time to start waiting, so that the request has to wake
        // it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop->requestFrame();
    });
    loop->waitForWork(600000); // hangs the test if the request does not wake it
    worker.join();
    // Waking up does not use up the request; the frame is still to be run.
    EXPECT_TRUE(loop->frameWanted());
}

TEST_F(EventLoopTest, FrameListenersRunByOrderThenRegistration) {
    loop->addFrameListener([&](double) { log.push_back("draw"); }, 100);
    loop->addFrameListener([&](double) { log.push_back("stage1"); }, 0);
    loop->addFrameListener([&](double) { log.push_back("tween"); }, -100);
    // Without an order argument a listener gets 0, so this one runs after stage1, which was
    // registered earlier with the same order.
    loop->addFrameListener([&](double) { log.push_back("stage2"); });
    loop->frame();
    EXPECT_EQ(log, (std::vector<std::string>{"tween", "stage1", "stage2", "draw"}));
}

TEST_F(EventLoopTest, FrameListenersChangedDuringAFrame) {
    FrameListenerId second = 0;
    // The callback may refer to first although it is still being set: the callback does not run
    // before frame() is called, and by then both ids are stored.
    FrameListenerId first = loop->addFrameListener([&](double) {
        log.push_back("first");
        loop->removeFrameListener(first); // itself, while running
        loop->removeFrameListener(second);
        loop->addFrameListener([&](double) { log.push_back("added"); });
    });
    second = loop->addFrameListener([&](double) { log.push_back("second"); });
    loop->frame();
    // The removed second listener is skipped in the frame already under way, and the added one
    // waits for the next.
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    loop->frame();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
    EXPECT_FALSE(loop->hasFrameListener(first));
}

TEST_F(EventLoopTest, TasksPostedByWorkersRunOnTheLoopThreadInOrder) {
    // No lock is needed, because the tasks that fill it and the condition that reads it both run
    // on the loop's thread.
    std::vector<int> seen;
    std::atomic<bool> wrongThread = false;
    const auto loopThread = std::this_thread::get_id();
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            loop->post([&, i] {
                if (std::this_thread::get_id() != loopThread) wrongThread = true;
                seen.push_back(i);
            });
        }
    });
    // Has to come before the join only in that the loop runs the tasks while it waits; 5000 is the
    // limit in milliseconds, not an expected duration.
    EXPECT_TRUE(loop->runUntil([&] { return seen.size() == 100; }, 5000));
    worker.join();
    EXPECT_FALSE(wrongThread);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST_F(EventLoopTest, RunUntilWaitsForALateWorkerAndTimesOut) {
    // A plain bool is enough, since the worker does not set it itself but posts a task that does.
    bool done = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        loop->post([&] { done = true; });
    });
    EXPECT_TRUE(loop->runUntil([&] { return done; }, 5000));
    worker.join();
    // A condition that never holds ends with false once the time is up, and waitForTask also
    // reports false when nothing was posted.
    EXPECT_FALSE(loop->runUntil([] { return false; }, 20));
    EXPECT_FALSE(loop->waitForTask(1));
}

TEST(EventLoopRealClock, RunUntilFiresTimersInRealTime) {
    EventLoop loop;
    bool fired = false;
    loop.setTimeout(20, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 5000));
    EXPECT_GE(loop.now(), 20);
    // Only a manual clock can be moved by hand, so advance on a real one throws.
    EXPECT_THROW(loop.advance(10), std::logic_error);
}

TEST(EventLoopMain, ReplacingTheMainLoop) {
    auto manual = EventLoop::useManualClock();
    EXPECT_EQ(&EventLoop::main(), manual.get());
    EXPECT_EQ(EventLoop::mainPtr(), manual);
    EventLoop::setMain(nullptr);
    // The test still holds the old loop through manual, so its address cannot be reused and
    // comparing addresses is reliable.
    EXPECT_NE(&EventLoop::main(), manual.get());
    // The loop that takes over does not run on a manual clock.
    EXPECT_EQ(dynamic_cast<ManualClock*>(&EventLoop::main().clock()), nullptr);
}

} // namespace
