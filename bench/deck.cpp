// The card deck on the real package, in real time without drawing: from OK on a menu item to card 1
// shown (the moment the deck appears) and to the end of its 2 s growth, against the time the asset
// manager takes to read and decode the nine files of cards 1 to 3 with its three workers, measured in
// the same run, alternately; and the resident size after opening and closing category 1 twenty times,
// against its size after the first time.
//
// Usage: bench_deck [RUNS] [CATEGORY]      (defaults: 10 runs, category 4 for the timing)

#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"
#include "platform/display/Stage.h"
#include "platform/display/Tween.h"
#include "utils/App.h"
#include "utils/AppData.h"
#include "views/MainUI.h"
#include "views/SlideManager.h"
#include "views/UIDirector.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs the loop as the host does, a frame every 1/60 s and posted work in between, until `done`.
bool pump(const std::function<bool()>& done, double timeoutMs) {
    auto& loop = kite::EventLoop::main();
    const auto start = Clock::now();
    double nextFrame = loop.now();
    while (!done()) {
        if (msSince(start) > timeoutMs) return false;
        if (loop.now() >= nextFrame) {
            loop.frame();
            nextFrame += 1000.0 / 60;
        } else if (loop.waitForTask(nextFrame - loop.now())) {
            loop.runDue();
        }
    }
    return true;
}

void idle(double ms) {
    const auto start = Clock::now();
    pump([&] { return msSince(start) >= ms; }, ms + 1000);
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Bench {
    std::shared_ptr<kite::Stage> stage;
    std::shared_ptr<velmi::MainUI> ui;
    Clock::time_point shownAt;

    bool start() {
        auto& rt = kite::Runtime::instance();
        rt.setInstallDir(VELMI_SOURCE_DIR);
        rt.setStorageDir(fs::temp_directory_path() / ("velmi-bench-deck-" + std::to_string(getpid())));
        velmi::App::setASPECT(velmi::App::ASPECT_1920X1080);
        velmi::UIDirector::init("TV", velmi::App::ASPECT_1920X1080, 1920, 1080);
        // Sound off: the deck is shown in silence, and nothing plays between the measurements.
        velmi::AppData::settings().set(velmi::AppData::BACKGROUND_MP3_KEY, false);
        stage = std::make_shared<kite::Stage>(1920, 1080);
        kite::EventLoop::main().addFrameListener([s = stage](double ms) { s->advanceTime(ms / 1000); }, 0);
        kite::EventLog::setSink([this](const nlohmann::json& e) {
            if (e.value("kind", "") == "deck.shown") shownAt = Clock::now();
        });

        ui = velmi::UI::create<velmi::MainUI>();
        auto assets = std::make_shared<kite::AssetManager>();
        assets->enqueue(ui->urls());
        bool loaded = false;
        assets->loadQueue([&](double ratio) { loaded = ratio == 1; });
        if (!pump([&] { return loaded; }, 30000)) return false;
        ui->init(assets, true, [this] { stage->addChild(ui); });
        if (!pump([this] { return ui->isInit(); }, 30000)) return false;
        idle(2500); // the menu comes in and rests
        return ui->mcMenu->currentFrame() == 33;
    }

    void stop() {
        kite::EventLog::setSink(nullptr);
        ui->removeFromParent();
        ui->dispose();
        ui.reset();
        std::error_code ec;
        fs::remove_all(kite::Runtime::instance().storageDir(), ec);
    }

    /// Back on the deck, then the menu's return to rest.
    void close() {
        ui->onTVBack();
        idle(2000);
    }
};

// The nine files of cards 1 to 3 of `type`, read and decoded by a fresh asset manager.
double loadNine(int type) {
    std::vector<std::string> files;
    for (int k = 1; k <= 3; ++k) {
        std::string id = std::to_string(type * 100 + k), folder = std::to_string(type) + "/";
        files.push_back(velmi::UI::appFile("assets/jpg/" + folder + id + ".jpg"));
        files.push_back(velmi::UI::appFile("assets/mp3/" + folder + id + "_cn.mp3"));
        files.push_back(velmi::UI::appFile("assets/mp3/" + folder + id + "_en.mp3"));
    }
    auto assets = std::make_shared<kite::AssetManager>();
    assets->enqueue(files);
    bool done = false;
    const auto t0 = Clock::now();
    assets->loadQueue([&](double ratio) { done = ratio == 1; });
    kite::EventLoop::main().runUntil([&] { return done; }, 10000);
    const double ms = msSince(t0);
    if (assets->getTextureNames().size() != 3 || assets->getSoundNames().size() != 6) return -1;
    assets->purge();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int category = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 14) : 4;
    kite::EventLoop::setMain(std::make_shared<kite::EventLoop>());
    Bench bench;
    if (!bench.start()) {
        std::fprintf(stderr, "the main screen did not come up\n");
        return 1;
    }
    // Focus the category's item as the remote would, without the page turns' sounds mattering.
    bench.ui->tvm().setIndex(category - 1);
    bench.ui->currentPage = (category + 2) / 3;
    idle(300);

    std::vector<double> shown, grown, nine;
    for (int i = 0; i < runs; ++i) {
        const double reference = loadNine(category);
        if (reference < 0) {
            std::fprintf(stderr, "the nine files of category %d did not load\n", category);
            return 1;
        }
        nine.push_back(reference);

        const auto ok = Clock::now();
        bench.ui->onTVEnter(); // OK on the focused item
        if (!pump([&] { return bench.ui->slide != nullptr; }, 10000)) {
            std::fprintf(stderr, "the deck was not shown\n");
            return 1;
        }
        shown.push_back(std::chrono::duration<double, std::milli>(bench.shownAt - ok).count());
        auto first = bench.ui->slide->images().front().content;
        pump([&] { return !kite::Tweens::isTweening(first.get()); }, 10000);
        grown.push_back(msSince(ok));
        pump([&] { return !bench.ui->sAssets->isLoading(); }, 10000);
        bench.close();
        std::printf(
            "run %2d: nine files %6.1f ms | OK to deck shown %6.1f ms | OK to card 1 grown %7.1f ms\n", i + 1,
            nine.back(), shown.back(), grown.back());
    }
    const double ratio = median(shown) / median(nine);
    std::printf("category %d, medians over %d runs: nine files %.1f ms, OK to shown %.1f ms (ratio %.2f), "
                "OK to card 1 grown %.1f ms (its tween is 2000 ms)\n",
                category, runs, median(nine), median(shown), ratio, median(grown));

    // Memory: category 1 (32 cards, 96 files) opened, loaded whole and closed twenty times.
    bench.ui->tvm().setIndex(0);
    bench.ui->currentPage = 1;
    idle(300);
    long afterFirst = 0, afterLast = 0;
    for (int i = 1; i <= 20; ++i) {
        bench.ui->onTVEnter();
        if (!pump([&] { return bench.ui->slide && !bench.ui->sAssets->isLoading(); }, 20000)) {
            std::fprintf(stderr, "category 1 did not load\n");
            return 1;
        }
        idle(2100); // card 1 grows in
        bench.ui->onTVRight();
        idle(900);
        bench.close();
        if (i == 1) afterFirst = residentKb();
        if (i == 20) afterLast = residentKb();
    }
    const double growth = 100.0 * double(afterLast - afterFirst) / double(afterFirst);
    std::printf(
        "resident size after closing category 1: %ld kB the first time, %ld kB the 20th time (%+.1f%%, "
        "limit +5%%)\n",
        afterFirst, afterLast, growth);
    bench.stop();
    return growth <= 5 ? 0 : 2;
}
