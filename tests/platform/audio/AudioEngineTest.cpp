/*
 * Checks the engine shared by the whole program: without one installed, plays give null channels
 * and stopAll() can still be called. Also checks that scoped start times nest.
 */
#include "platform/audio/AudioEngine.h"
#include "platform/audio/FakeAudioEngine.h"

#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

using namespace kite;

TEST(AudioEngineTest, SilentUntilAnEngineIsInstalled) {
    AudioEngine::setInstance(nullptr);
    EXPECT_EQ(AudioEngine::instance().play(Sound::silent(100), 0), nullptr);
    EXPECT_EQ(AudioEngine::instance().playAt(Sound::silent(100), 0, 50), nullptr);
    AudioEngine::instance().stopAll();

    auto loop = EventLoop::useManualClock();
    auto fake = std::make_shared<FakeAudioEngine>();
    AudioEngine::setInstance(fake);
    EXPECT_EQ(&AudioEngine::instance(), fake.get());
    EXPECT_NE(AudioEngine::instance().play(Sound::silent(100), 0), nullptr);
    // Uninstalls the fake, so that later tests do not play through it.
    AudioEngine::setInstance(nullptr);
    EXPECT_NE(&AudioEngine::instance(), fake.get());
    EventLoop::setMain(nullptr);
}

TEST(AudioEngineTest, StartAtScopesNest) {
    EXPECT_FALSE(AudioEngine::scopedStartTime());
    {
        AudioEngine::StartAt outer(100);
        EXPECT_EQ(AudioEngine::scopedStartTime(), 100);
        {
            // The inner scope hides the outer time, and its destructor puts 100 back instead of
            // clearing it.
            AudioEngine::StartAt inner(250);
            EXPECT_EQ(AudioEngine::scopedStartTime(), 250);
        }
        EXPECT_EQ(AudioEngine::scopedStartTime(), 100);
    }
    EXPECT_FALSE(AudioEngine::scopedStartTime());
}
