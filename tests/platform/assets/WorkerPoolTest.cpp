#include "platform/assets/WorkerPool.h"

#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kite;

namespace {

// A pool on the loop, driven turn by turn on the manual clock; a job "takes" its time by moving the clock.
class LoopPoolTest : public ::testing::Test {
protected:
    void SetUp() override { loop = EventLoop::useManualClock(); }
    void TearDown() override { EventLoop::setMain(nullptr); }

    void spend(double ms) {
        auto& clock = dynamic_cast<ManualClock&>(loop->clock());
        clock.set(clock.now() + ms);
    }

    std::shared_ptr<EventLoop> loop;
};

TEST_F(LoopPoolTest, JobsRunInSlicesOfTheirTimeOneSlicePerTurn) {
    WorkerPool pool(WorkerPool::OnLoop{8});
    EXPECT_TRUE(pool.runsOnLoop());
    EXPECT_EQ(pool.threadCount(), 0);
    int done = 0;
    for (int i = 0; i < 7; ++i)
        pool.submit([&] {
            spend(3);
            ++done;
        });
    EXPECT_EQ(done, 0); // nothing runs inside submit
    // 3 ms each: a slice starts a job while less than 8 ms have gone, so three fit (0, 3, 6).
    std::vector<int> perTurn;
    for (int turn = 0; turn < 4; ++turn) {
        const int before = done;
        loop->runDue();
        perTurn.push_back(done - before);
    }
    EXPECT_EQ(perTurn, (std::vector<int>{3, 3, 1, 0}));
}

TEST_F(LoopPoolTest, AFrameComesBetweenTwoSlices) {
    WorkerPool pool(WorkerPool::OnLoop{8});
    int done = 0;
    std::vector<int> doneAtFrames;
    loop->addFrameListener([&](double) { doneAtFrames.push_back(done); });
    for (int i = 0; i < 5; ++i)
        pool.submit([&] {
            spend(5); // two per slice
            ++done;
        });
    for (int f = 0; f < 3; ++f)
        loop->frame();
    EXPECT_EQ(doneAtFrames, (std::vector<int>{2, 4, 5}));
}

TEST_F(LoopPoolTest, ResultsArriveInOrderOfSubmissionAndJobsOfJobsQueueBehind) {
    WorkerPool pool(WorkerPool::OnLoop{8});
    std::vector<std::string> delivered;
    auto job = [&](std::string name) {
        return [&, name] {
            spend(4);
            loop->post([&, name] { delivered.push_back(name); });
        };
    };
    pool.submit([&, job] {
        job("a")();
        pool.submit(job("a2")); // a worker that takes the next file itself
    });
    pool.submit(job("b"));
    pool.submit(job("c"));
    for (int turn = 0; turn < 6; ++turn)
        loop->runDue();
    EXPECT_EQ(delivered, (std::vector<std::string>{"a", "b", "c", "a2"}));
}

TEST_F(LoopPoolTest, ALongJobRunsWholeAndAThrowingOneDoesNotStopTheRest) {
    WorkerPool pool(WorkerPool::OnLoop{8});
    std::vector<int> order;
    pool.submit([&] {
        spend(30);
        order.push_back(1);
    });
    pool.submit([] { throw std::runtime_error("damaged file"); });
    pool.submit([&] { order.push_back(3); });
    loop->runDue();
    EXPECT_EQ(order, (std::vector<int>{1}));
    loop->runDue();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST_F(LoopPoolTest, WaitIdleRunsEveryJobAtOnce) {
    WorkerPool pool(WorkerPool::OnLoop{8});
    int done = 0;
    for (int i = 0; i < 10; ++i)
        pool.submit([&] {
            spend(5);
            ++done;
        });
    pool.waitIdle();
    EXPECT_EQ(done, 10);
    loop->runDue(); // the waiting slice finds nothing
    EXPECT_EQ(done, 10);
}

TEST_F(LoopPoolTest, JobsGoOnOnAReplacedLoopAndDieWithThePool) {
    int done = 0;
    {
        WorkerPool pool(WorkerPool::OnLoop{8});
        pool.submit([&] { ++done; });
        auto fresh = EventLoop::useManualClock(); // the first slice task waits on the old loop
        pool.submit([&] { ++done; });
        fresh->runDue();
        EXPECT_EQ(done, 2);
        pool.submit([&] { ++done; });
        loop = fresh;
    }
    loop->runDue(); // the pool is gone: its queued job is dropped, its posted slice does nothing
    EXPECT_EQ(done, 2);
}

TEST(WorkerPoolThreads, SharedPoolRunsOnThreadsOnTheDesktop) {
    WorkerPool& pool = WorkerPool::shared();
    EXPECT_FALSE(pool.runsOnLoop());
    EXPECT_GE(pool.threadCount(), 3);
    std::atomic<int> done = 0;
    for (int i = 0; i < 20; ++i)
        pool.submit([&] { ++done; });
    pool.waitIdle();
    EXPECT_EQ(done.load(), 20);
}

TEST(WorkerPoolThreads, StopWaitsForTheRunningJobDropsTheQueuedOnesAndSubmitStartsAgain) {
    WorkerPool pool(1);
    std::atomic<bool> queuedDropped = false, queuedRan = false, runningDone = false;
    std::atomic<bool> running = false;
    // The running job goes on until stop() has dropped the queued one (its capture is released then).
    pool.submit([&] {
        running = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!queuedDropped && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        runningDone = true;
    });
    std::shared_ptr<void> token(nullptr, [&](void*) { queuedDropped = true; });
    pool.submit([&, token] { queuedRan = true; });
    token.reset();
    while (!running)
        std::this_thread::yield();
    pool.stop();
    EXPECT_TRUE(runningDone.load());
    EXPECT_TRUE(queuedDropped.load());
    EXPECT_FALSE(queuedRan.load());

    std::atomic<int> later = 0;
    pool.submit([&] { ++later; });
    pool.waitIdle();
    EXPECT_EQ(later.load(), 1);
    EXPECT_EQ(pool.threadCount(), 1);
}

} // namespace
