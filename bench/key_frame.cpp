// Key to screen: how long a remote key takes from its arrival to the first presented frame that shows it,
// on the real application's menu. The application runs in this process on the SDL host (headless GL by
// default, a real window with --window, e.g. under Xvfb); a thread delivers Right and Left alternately
// (the focus moves between the first two items, each move starts the item's animations) at random
// moments 250 to 450 ms apart, as SDL key events, and notes when each was pushed. The frame presented
// first after the key was dispatched is the one that shows it: the key's handler has run by then and
// changed the display. The limit is two frames at 60 Hz in 99 of 100 presses; the figure is the 99th
// percentile of the presses, printed with the limit and their ratio (and the median, and how many
// presses took longer than the limit), and what one frame costs in the same run (its start to its
// present: on a loaded machine the GPU emulation alone can exceed the limit). Each series is one run of the
// application in a process of its own; the median series (by its 99th percentile) is reported.
//
//     bench_key_frame [--presses 100] [--series 3] [--window]

#include "Main.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"
#include "platform/sdl/SdlHost.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlVideo.h"

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double LIMIT_MS = 2 * 1000.0 / 60;
constexpr double SETTLE_MS = 4000; // splash, load, the menu comes in

double ms(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

struct Series {
    double p50 = 0, p99 = 0;
    int over = 0, presses = 0;
    double frame = 0; ///< median time from a frame's start to its present, ms
};

struct Press {
    double pushed = 0, dispatched = -1, presented = -1;
};

Series runSeries(int presses, bool window, unsigned seed) {
    fs::path work = fs::temp_directory_path() / ("velmi-bench-key-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::vector<std::string> args = {"velmi", "--storage", (work / "storage").string()};
    if (window) {
        args.insert(args.end(), {"--window", "1920x1080"});
    } else {
        args.emplace_back("--headless");
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());

    std::mutex mutex;
    std::vector<Press> log(static_cast<std::size_t>(presses));
    int dispatched = 0; // keys dispatched so far (main thread)
    std::vector<double> frames;
    Series result;
    {
        // Velmi as the binary knows it; the package is the source tree's (this binary is beside neither
        // a built nor an installed one).
        kite::AppIdentity identity;
        identity.name = "velmi";
        identity.envPrefix = "VELMI_";
        identity.descriptorFile = "velmi-app.xml";
        setenv("VELMI_INSTALL_DIR", VELMI_SOURCE_DIR, 0);
        kite::SdlHost host(identity);
        if (!host.start(static_cast<int>(argv.size()), argv.data())) {
            std::fprintf(stderr, "bench_key_frame: the host did not start\n");
            return result;
        }
        auto& runtime = kite::Runtime::instance();
        fs::path descriptor =
            fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "velmi-app.xml";
        if (fs::exists(descriptor)) runtime.setDescriptorFile(descriptor);
        auto app = velmi::Main::create();

        // Ours first: the application's own listener runs in the same dispatch, before any frame.
        auto listener = runtime.addKeyListener([&](kite::KeyboardEvent&) {
            std::lock_guard lock(mutex);
            if (dispatched < presses)
                log[static_cast<std::size_t>(dispatched++)].dispatched = ms(Clock::now());
        });
        // What one frame costs here (its start to its present), to read the latency against.
        double frameStart = -1;
        auto frameListener = kite::EventLoop::main().addFrameListener(
            [&](double) { frameStart = ms(Clock::now()); }, -1000000, kite::FrameDemand::OnRequest);
        auto renderer = host.video()->renderer();
        auto hostPresent = renderer->onPresent;
        renderer->onPresent = [&, hostPresent] {
            if (hostPresent) hostPresent();
            const double now = ms(Clock::now());
            if (frameStart >= 0) frames.push_back(now - frameStart);
            frameStart = -1;
            std::lock_guard lock(mutex);
            for (int i = 0; i < dispatched; ++i)
                if (log[static_cast<std::size_t>(i)].presented < 0)
                    log[static_cast<std::size_t>(i)].presented = now;
        };

        std::atomic<bool> stop = false;
        std::thread pusher([&] {
            std::mt19937 rng(seed);
            std::uniform_real_distribution<double> gap(250, 450);
            auto sleepMs = [&](double t) {
                auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double, std::milli>(t));
                while (!stop && Clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            };
            sleepMs(SETTLE_MS);
            for (int i = 0; i < presses && !stop; ++i) {
                sleepMs(gap(rng));
                SDL_Event down{};
                down.type = SDL_KEYDOWN;
                down.key.state = SDL_PRESSED;
                down.key.keysym.sym = i % 2 == 0 ? SDLK_RIGHT : SDLK_LEFT;
                SDL_Event up = down;
                up.type = SDL_KEYUP;
                up.key.state = SDL_RELEASED;
                {
                    std::lock_guard lock(mutex);
                    log[static_cast<std::size_t>(i)].pushed = ms(Clock::now());
                }
                SDL_PushEvent(&down);
                SDL_PushEvent(&up);
                // A display's input ends the host's wait; headless there is none, so wake the loop as it
                // would (a posted task ends the wait).
                kite::EventLoop::main().post([] {});
            }
            sleepMs(500);
            kite::EventLoop::main().post([] { kite::Runtime::instance().quit(0); });
        });
        host.run();
        kite::EventLoop::main().removeFrameListener(frameListener);
        stop = true;
        pusher.join();
        runtime.removeKeyListener(listener);
        renderer->onPresent = hostPresent;
        app.reset();
    }
    fs::remove_all(work);

    if (std::getenv("BENCH_KEY_TRACE"))
        for (const Press& p : log)
            std::fprintf(stderr, "pushed %.1f dispatched +%.1f presented +%.1f\n", p.pushed,
                         p.dispatched - p.pushed, p.presented - p.dispatched);
    if (!frames.empty()) {
        std::sort(frames.begin(), frames.end());
        result.frame = frames[frames.size() / 2];
    }
    std::vector<double> latency;
    for (const Press& p : log)
        if (p.dispatched >= 0 && p.presented >= 0) latency.push_back(p.presented - p.pushed);
    result.presses = static_cast<int>(latency.size());
    if (latency.empty()) return result;
    std::sort(latency.begin(), latency.end());
    auto at = [&](double q) {
        return latency[std::min(latency.size() - 1, static_cast<std::size_t>(q * latency.size()))];
    };
    result.p50 = at(0.5);
    result.p99 = at(0.99);
    result.over = static_cast<int>(
        std::count_if(latency.begin(), latency.end(), [](double v) { return v > LIMIT_MS; }));
    return result;
}

} // namespace

int main(int argc, char** argv) {
    int presses = 100, series = 3, child = -1;
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--presses") && i + 1 < argc)
            presses = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--series") && i + 1 < argc)
            series = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--window"))
            window = true;
        else if (!std::strcmp(argv[i], "--child") && i + 1 < argc)
            child = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_key_frame [--presses N] [--series N] [--window]\n");
            return 2;
        }
    }
    if (child >= 0) { // one series in a process of its own (the application runs once per process)
        Series r = runSeries(presses, window, 17u + static_cast<unsigned>(child));
        std::printf("RESULT %f %f %d %d %f\n", r.p50, r.p99, r.over, r.presses, r.frame);
        return 0;
    }
    std::vector<Series> all;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int s = 0; s < series; ++s) {
        std::string cmd = "'" + self + "' --child " + std::to_string(s) + " --presses " +
                          std::to_string(presses) + (window ? " --window" : "") + " 2>/dev/null";
        Series r;
        if (FILE* out = popen(cmd.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, out))
                if (std::strncmp(line, "RESULT ", 7) == 0)
                    std::sscanf(line + 7, "%lf %lf %d %d %lf", &r.p50, &r.p99, &r.over, &r.presses, &r.frame);
            pclose(out);
        }
        std::printf(
            "series %d: %d presses, median %.1f ms, p99 %.1f ms, %d over %.1f ms; a frame takes %.1f ms "
            "here\n",
            s + 1, r.presses, r.p50, r.p99, r.over, LIMIT_MS, r.frame);
        std::fflush(stdout);
        all.push_back(r);
    }
    std::sort(all.begin(), all.end(), [](const Series& a, const Series& b) { return a.p99 < b.p99; });
    const Series& m = all[all.size() / 2];
    std::printf(
        "key -> first presented frame (%s): p99 %.1f ms (median %.1f ms, %d of %d over); limit %.1f ms "
        "(2 frames at 60 Hz) in 99 of 100; ratio %.2f; p99 = %.1f of this run's frames (%.1f ms each)\n",
        window ? "window" : "headless", m.p99, m.p50, m.over, m.presses, LIMIT_MS, m.p99 / LIMIT_MS,
        m.frame > 0 ? m.p99 / m.frame : 0, m.frame);
    return m.presses > 0 && m.over * 100 <= m.presses ? 0 : 1;
}
