#pragma once

#include "platform/assets/AssetManager.h"
#include "platform/audio/FakeAudioEngine.h"
#include "platform/audio/Sound.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"
#include "utils/Vars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace velmi::test {

/// A manual-clock loop, the fake audio engine, an asset manager holding sounds A and B (1,000 ms) and L
/// (10,000 ms), and one timeline of what happened: the players' events from the events channel
/// ("start A t=0 pos=0", "stop A t=400 pos=400", "end A t=1000", "fail t=0") and the marks of callbacks
/// ("complete t=1000").
class SoundTest : public ::testing::Test {
public:
    void SetUp() override {
        loop = kite::EventLoop::useManualClock();
        engine = std::make_shared<kite::FakeAudioEngine>();
        kite::AudioEngine::setInstance(engine);
        assets = std::make_shared<kite::AssetManager>();
        assets->addSound("A", kite::Sound::silent(1000));
        assets->addSound("B", kite::Sound::silent(1000));
        assets->addSound("L", kite::Sound::silent(10000));
        kite::setTraceSink([this](std::string_view line) { traces.emplace_back(line); });
        kite::EventLog::setSink([this](const nlohmann::json& e) { onEvent(e); });
    }

    void TearDown() override {
        kite::EventLog::setSink(nullptr);
        kite::setTraceSink(nullptr);
        kite::AudioEngine::setInstance(nullptr);
    }

    /// A callback that writes "name t=T" into the timeline.
    Vars::Action mark(const std::string& name) {
        return [this, name] { timeline.push_back(name + " t=" + time()); };
    }

    std::string time() const { return num(loop->now()); }
    static std::string num(double v) { return std::to_string(static_cast<long>(std::lround(v))); }

    void onEvent(const nlohmann::json& e) {
        events.push_back(e);
        const std::string kind = e.value("kind", "");
        if (kind.rfind("sound.", 0) != 0) return;
        std::string what = kind.substr(6);
        std::string line =
            what + (e.contains("name") ? " " + e["name"].get<std::string>() : "") + " t=" + time();
        if (e.contains("pos")) line += " pos=" + num(e["pos"].get<double>());
        timeline.push_back(line);
    }

    std::shared_ptr<kite::EventLoop> loop;
    std::shared_ptr<kite::FakeAudioEngine> engine;
    std::shared_ptr<kite::AssetManager> assets;
    std::vector<std::string> traces;
    std::vector<nlohmann::json> events;
    std::vector<std::string> timeline;
};

} // namespace velmi::test
