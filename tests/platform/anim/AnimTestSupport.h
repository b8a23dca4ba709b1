#pragma once

#include "platform/anim/AnimConverter.h"
#include "platform/anim/MovieClip.h"
#include "platform/assets/AssetManager.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace kite::test {

inline std::string demoFolder() {
    return std::string(VELMI_FIXTURES) + "/anim/demo";
}

/// A manual-clock main loop and a captured trace, both put back afterwards.
class AnimTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop = EventLoop::useManualClock();
        setTraceSink([this](std::string_view line) { traced.emplace_back(line); });
    }
    void TearDown() override {
        setTraceSink(nullptr);
        EventLoop::setMain(nullptr);
    }

    bool tracedContains(const std::string& text) const {
        for (const auto& line : traced)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    /// An asset manager that has loaded the demo package from disk.
    std::shared_ptr<AssetManager> loadDemoAssets() {
        auto assets = std::make_shared<AssetManager>();
        assets->enqueue(demoFolder());
        bool done = false;
        assets->loadQueue([&](double ratio) { done = done || ratio == 1; });
        EXPECT_TRUE(loop->runUntil([&] { return done; }));
        return assets;
    }

    /// Converts `urls` and runs the loop until the converter completes or traces that it will not; then
    /// one more turn, in which a wrong completion would show.
    std::shared_ptr<AnimBundle> convert(const std::vector<std::string>& urls,
                                        std::shared_ptr<AssetManager> assets) {
        std::shared_ptr<AnimBundle> result;
        bool completed = false;
        traced.clear();
        AnimConverter::convert(urls, std::move(assets), [&](std::shared_ptr<AnimBundle> b) {
            completed = true;
            result = std::move(b);
        });
        loop->runUntil([&] { return completed || tracedContains("does not complete"); });
        loop->runDue();
        EXPECT_FALSE(completed && result == nullptr) << "completed without a bundle";
        return result;
    }

    /// The bundle of the demo package, through an asset manager.
    std::shared_ptr<AnimBundle> demoBundle() {
        auto bundle = convert({demoFolder()}, loadDemoAssets());
        EXPECT_NE(bundle, nullptr);
        return bundle;
    }

    /// A bundle of one description given inline (movies and texts; images need an atlas).
    std::shared_ptr<AnimBundle> bundleOf(const nlohmann::json& description, std::string* error = nullptr) {
        AssetManager assets;
        assets.addJson("inline", description);
        return AnimConverter::build({"inline"}, assets, error);
    }

    std::shared_ptr<EventLoop> loop;
    std::vector<std::string> traced;
};

template <typename T>
std::shared_ptr<T> child(const std::shared_ptr<Container>& parent, const std::string& name) {
    return std::dynamic_pointer_cast<T>(parent->getChildByName(name));
}

} // namespace kite::test
