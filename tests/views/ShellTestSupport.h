#pragma once

// Support for the tests of the screen classes and the shell: a fresh process state per test (manual
// clock, runtime, fake audio, empty settings in a temporary storage folder, the director reset, the
// events channel captured), small test screens that log their life cycle, and a host on a stage.

#include "Game.h"
#include "platform/audio/FakeAudioEngine.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"
#include "platform/display/Fonts.h"
#include "platform/display/Stage.h"
#include "platform/display/Touch.h"
#include "utils/AppData.h"
#include "utils/AppTrack.h"
#include "views/UI.h"
#include "views/UIDirector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmi::test {

inline std::filesystem::path sourceDir() {
    return VELMI_SOURCE_DIR;
}
inline std::filesystem::path fixture(const std::string& path) {
    return std::filesystem::path(VELMI_FIXTURES) / "shell" / path;
}

/// What the test screens did, in order: "name:bind", "name:startup", "name:showTVButton",
/// "name:shutdown", "name:stop", "name:resume", "name:dispose".
inline std::vector<std::string>& screenLog() {
    static std::vector<std::string> log;
    return log;
}

/// A screen configured by its vars: "name" (uiName), "package" (a folder under tests/fixtures/shell,
/// or "" for none), "root" (swfName), "autoDispose". Keys left out keep their value, so a cached box
/// shown again with no vars stays what it was. Subclass by number to get distinct screen classes.
class LoggingScreen : public UI {
public:
    void varmap(const Vars& vars) override {
        if (auto a = vars.action("onStartup")) onStartup = a;
        if (auto v = vars.text("name")) _name = *v;
        if (auto v = vars.text("package")) _package = *v;
        if (auto v = vars.text("root")) _root = *v;
        if (auto v = vars.boolean("autoDispose")) _disposable = *v;
    }
    std::vector<std::string> urls() const override {
        if (_package.empty()) return {};
        return {fixture(_package).string()};
    }
    std::string swfName() const override { return _root; }
    std::string uiName() const override { return _name; }
    bool autoDispose() const override { return _disposable; }
    void bind() override { log("bind"); }
    void startup() override {
        log("startup");
        if (onStartup) onStartup();
    }
    void shutdown() override { log("shutdown"); }
    void showTVButton() override {
        log("showTVButton");
        UI::showTVButton();
    }
    void stop() override {
        log("stop");
        UI::stop();
    }
    void resume() override {
        log("resume");
        UI::resume();
    }
    void dispose() override {
        if (!disposed()) log("dispose");
        UI::dispose();
    }
    bool disposed() const { return _wasDisposed; }

    void onTVLeft() override {
        hook("onTVLeft", [this] { UI::onTVLeft(); });
    }
    void onTVUp() override {
        hook("onTVUp", [this] { UI::onTVUp(); });
    }
    void onTVRight() override {
        hook("onTVRight", [this] { UI::onTVRight(); });
    }
    void onTVDown() override {
        hook("onTVDown", [this] { UI::onTVDown(); });
    }
    void onTVEnter() override {
        hook("onTVEnter", [this] { UI::onTVEnter(); });
    }
    void onTVBack() override {
        hook("onTVBack", [this] { UI::onTVBack(); });
    }
    void onTVMenu() override {
        hook("onTVMenu", [this] { UI::onTVMenu(); });
    }
    void onTVHome() override {
        hook("onTVHome", [this] { UI::onTVHome(); });
    }
    void onTVMenuHold() override {
        hook("onTVMenuHold", [this] { UI::onTVMenuHold(); });
    }
    void onTVOther(kite::KeyboardEvent& e) override {
        hook("onTVOther", [this, &e] { UI::onTVOther(e); });
    }

    Vars::Action onStartup;

private:
    void hook(const std::string& name, const std::function<void()>& base) {
        log(name);
        base();
    }
    void log(const std::string& what) {
        if (what == "dispose") _wasDisposed = true;
        screenLog().push_back(_name + ":" + what);
    }
    std::string _name = "screen", _package, _root;
    bool _disposable = true;
    bool _wasDisposed = false;
};

template <int N> class TestScreen : public LoggingScreen {};

/// Fresh state for every test; see the file comment.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        kite::Runtime::instance().reset();
        loop = kite::EventLoop::useManualClock();
        audio = std::make_shared<kite::FakeAudioEngine>(32);
        kite::AudioEngine::setInstance(audio);
        auto& rt = kite::Runtime::instance();
        rt.setInstallDir(sourceDir());
        storage = std::filesystem::temp_directory_path() /
                  ("velmi-shell-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(storage);
        std::filesystem::create_directories(storage);
        rt.setStorageDir(storage);
        rt.setDescriptorFile(std::filesystem::path(VELMI_BINARY_DIR) / "velmi-app.xml");
        AppData::resetForTests();
        screenLog().clear();
        kite::EventLog::setSink([this](const nlohmann::json& e) { events.push_back(e); });
    }

    void TearDown() override {
        settle(game);
        stage.reset();
        game.reset();
        kite::EventLog::setSink(nullptr);
        kite::AudioEngine::setInstance(nullptr);
        AppData::resetForTests();
        AppTrack::setService(nullptr);
        kite::Fonts::clear();
        kite::Runtime::instance().reset();
        kite::EventLoop::setMain(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(storage, ec);
    }

    /// A host on a 1920 × 1080 stage, made the director's host, without overlays unless given.
    void makeHost(const std::optional<UIClass>& loading = std::nullopt,
                  const std::optional<UIClass>& waiting = std::nullopt) {
        UIDirector::init("TV", "1920x1080", 1920, 1080);
        stage = std::make_shared<kite::Stage>(1920, 1080);
        loop->addFrameListener([weak = std::weak_ptr<kite::Stage>(stage)](double elapsedMs) {
            if (auto s = weak.lock()) s->advanceTime(elapsedMs / 1000);
        });
        game = std::make_shared<Game>();
        stage->addChild(game);
        game->start(loading, waiting);
    }

    /// Lets the overlays of `host` finish converting their packages: a conversion still loading when
    /// the test's loop goes would keep its asset manager for good.
    void settle(const std::shared_ptr<Game>& host) {
        if (!host) return;
        waitFor([&] {
            return (!host->loading() || host->loading()->isInit()) &&
                   (!host->waiting() || host->waiting()->isInit());
        });
    }

    /// A packaged test screen named `name` made current through the host and started.
    std::shared_ptr<LoggingScreen> showScreen(const std::string& name, const std::string& package = "box") {
        auto screen = UI::create<TestScreen<0>>(
            Vars{{"name", name}, {"package", package}, {"root", package}, {"autoDispose", false}});
        std::weak_ptr<Game> host = game;
        screen->init(nullptr, true, [host, weak = std::weak_ptr<UI>(screen)] {
            if (auto g = host.lock()) g->showUI(weak.lock());
        });
        EXPECT_TRUE(waitFor([&] { return game->currUI() == screen; })) << name << " is not shown";
        return screen;
    }

    /// Whether `ui` lies in the box layer.
    bool onBoxLayer(const std::shared_ptr<UI>& ui) const {
        return ui && game->box()->getChildIndex(ui.get()) >= 0;
    }

    /// Runs the loop (posted tasks, worker results) until `done`, at most 20 s of real time.
    bool waitFor(const std::function<bool()>& done) { return loop->runUntil(done, 20000); }

    /// Lets `ms` of manual time pass: timers fire at their times, and the stage (clips, enter-frame)
    /// ticks 60 times a second.
    void advance(double ms) { loop->advance(ms); }

    /// One touch from (x1, y1) to (x2, y2) through the stage: began, then ended.
    void touch(double x1, double y1, double x2, double y2) {
        stage->processTouch(1, kite::TouchPhase::Began, x1, y1);
        stage->processTouch(1, kite::TouchPhase::Moved, x2, y2);
        stage->processTouch(1, kite::TouchPhase::Ended, x2, y2);
    }

    /// A touch from (x1, y1) to (x2, y2) that the window takes away (focus lost) before it is released.
    void cancelledTouch(double x1, double y1, double x2, double y2) {
        stage->processTouch(1, kite::TouchPhase::Began, x1, y1);
        stage->processTouch(1, kite::TouchPhase::Moved, x2, y2);
        stage->cancelTouches();
    }

    /// A press of a remote key: down, then up.
    void key(int code) {
        keyDown(code);
        kite::Runtime::instance().dispatchKeyUp(code);
    }
    /// A key pressed and held (let it go with Runtime::dispatchKeyUp).
    void keyDown(int code) {
        kite::KeyboardEvent event(code);
        kite::Runtime::instance().dispatchKey(event);
    }

    /// The events of one kind, in order.
    std::vector<nlohmann::json> eventsOf(const std::string& kind) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events)
            if (e.value("kind", "") == kind) out.push_back(e);
        return out;
    }

    std::shared_ptr<kite::EventLoop> loop;
    std::shared_ptr<kite::FakeAudioEngine> audio;
    std::filesystem::path storage;
    std::shared_ptr<kite::Stage> stage;
    std::shared_ptr<Game> game;
    std::vector<nlohmann::json> events;
};

} // namespace velmi::test
