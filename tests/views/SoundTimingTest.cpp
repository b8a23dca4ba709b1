// A card's pronunciation through the real audio path: the voice channel plays the Chinese recording and,
// from its delayed completion, the English one, on the SDL engine (dummy driver) and a real-clock loop.

#include "views/MP3Manager.h"

#include "platform/assets/AssetManager.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/sdl/SdlAudioEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velmi::test {
namespace {

/// Passes every play on to the SDL engine and keeps the channels it gave, in order.
class RecordingEngine final : public kite::AudioEngine {
public:
    explicit RecordingEngine(std::shared_ptr<kite::AudioEngine> inner) : _inner(std::move(inner)) {}
    std::shared_ptr<kite::SoundChannel> play(const std::shared_ptr<kite::Sound>& s, double startMs) override {
        return keep(_inner->play(s, startMs));
    }
    std::shared_ptr<kite::SoundChannel> playAt(const std::shared_ptr<kite::Sound>& s, double startMs,
                                               double at) override {
        return keep(_inner->playAt(s, startMs, at));
    }
    void stopAll() override { _inner->stopAll(); }
    std::vector<std::shared_ptr<kite::SoundChannel>> channels;

private:
    std::shared_ptr<kite::SoundChannel> keep(std::shared_ptr<kite::SoundChannel> ch) {
        if (ch) channels.push_back(ch);
        return ch;
    }
    std::shared_ptr<kite::AudioEngine> _inner;
};

TEST(SoundTimingTest, EnglishStarts200msAfterTheChineseEnds) {
    setenv("SDL_AUDIODRIVER", "dummy", 0); // when run outside ctest
    kite::EventLoop::setMain(std::make_shared<kite::EventLoop>());
    auto& loop = kite::EventLoop::main();
    auto sdl = kite::SdlAudioEngine::open();
    ASSERT_TRUE(sdl) << "no SDL audio device";
    auto engine = std::make_shared<RecordingEngine>(sdl);
    kite::AudioEngine::setInstance(engine);
    std::vector<std::string> started;
    kite::EventLog::setSink([&](const nlohmann::json& e) {
        if (e["kind"] == "sound.start") started.push_back(e["name"]);
    });

    const std::string cn = "assets/mp3/1/101_cn.mp3", en = "assets/mp3/1/101_en.mp3";
    auto assets = std::make_shared<kite::AssetManager>();
    assets->enqueue({std::string(VELMI_SOURCE_DIR) + "/" + cn, std::string(VELMI_SOURCE_DIR) + "/" + en});
    bool loaded = false;
    assets->loadQueue([&](double ratio) { loaded = ratio == 1; });
    ASSERT_TRUE(loop.runUntil([&] { return loaded; }, 10000));
    ASSERT_TRUE(assets->getSound("101_cn") && assets->getSound("101_en"));

    MP3Manager sounds;
    bool done = false;
    sounds.playMp3(cn, assets,
                   Vars{{"completeDelay", 200},
                        {"completeAction", [&] {
                             sounds.playMp3(en, assets, Vars{{"completeAction", [&] { done = true; }}});
                         }}});
    ASSERT_TRUE(loop.runUntil([&] { return done; }, 10000));

    EXPECT_EQ(started, (std::vector<std::string>{"101_cn", "101_en"}));
    ASSERT_EQ(engine->channels.size(), 2u);
    // End times are exact once a channel has ended; the English started its length before its end. Both
    // are read on the loop clock, through the engine's estimate of when the device plays frame 0, which
    // moves by up to a few milliseconds between the two readings under the dummy driver's coarse pacing;
    // bench_sound_gap measures the same gap in the samples of the mixed output.
    const double chineseEnd = engine->channels[0]->endTime();
    const double englishStart = engine->channels[1]->endTime() - assets->getSound("101_en")->lengthMs();
    // This runs in real time on a machine that may be busy, so it only guards the shape of the gap (not
    // early, not lost, not doubled); the benchmark measures its exactness.
    EXPECT_GE(englishStart - chineseEnd, 200 - 5);
    EXPECT_LE(englishStart - chineseEnd, 200 + 100);

    kite::EventLog::setSink(nullptr);
    kite::AudioEngine::setInstance(nullptr);
    engine.reset();
    sdl.reset();
    kite::EventLoop::setMain(nullptr);
}

} // namespace
} // namespace velmi::test
