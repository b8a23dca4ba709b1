// Key to screen: how long a remote key takes from its arrival to the first presented frame that shows it,
// on the real application's menu, against a bare SDL program that presents a changed picture for each
// key. The application runs in this process on the SDL host (headless GL by default, a real window with
// --window, e.g. under Xvfb); a thread delivers Right and Left alternately (the focus moves between the
// first two items, each move starts the item's animations) at random moments 250 to 450 ms apart, as SDL
// key events, and notes when each was pushed. The frame that shows a key is the first one presented after
// its dispatch whose picture differs from the one on screen when it was dispatched (both read back; the
// time the read-backs take is taken off the latency, as if they had not run). The limit program gets the
// same keys the same way, waits in SDL's event queue and draws a full-window picture and a marker that
// moves with each key. Series of the two alternate, each in a process of its own; the figure is each
// series' 99th percentile, their median and the worst, and the ratio of the medians (limit 1.3).
//
//     bench_key_frame [--presses 40] [--series 10] [--window] [--size 1920x1080]

#include "Main.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"
#include "platform/sdl/SdlHost.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlVideo.h"
#include "platform/sdl/WindowBuffer.h"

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
    std::string frames; ///< how frames reach the window
    double p50 = 0, p99 = 0;
    int over = 0, presses = 0;
    double frame = 0; ///< median time from a frame's start to its present, ms
};

struct Press {
    double pushed = 0, dispatched = -1, presented = -1;
    double readBack = 0; ///< ms of this benchmark's read-backs between the push and the present
    int presents = 0;    ///< frames presented after the dispatch up to the changed one
};

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
}

Series summarize(Series result, std::vector<double> latency) {
    result.presses = static_cast<int>(latency.size());
    if (latency.empty()) return result;
    result.p50 = percentile(latency, 0.5);
    result.p99 = percentile(latency, 0.99);
    result.over = static_cast<int>(
        std::count_if(latency.begin(), latency.end(), [](double v) { return v > LIMIT_MS; }));
    return result;
}

Series runSeries(int presses, bool window, const std::string& size, unsigned seed) {
    fs::path work = fs::temp_directory_path() / ("velmi-bench-key-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::vector<std::string> args = {"velmi", "--storage", (work / "storage").string()};
    if (window) {
        args.insert(args.end(), {"--window", size});
    } else {
        args.insert(args.end(), {"--headless", "--window", size});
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

        // Ours first: the application's own listener runs in the same dispatch, before any frame, so the
        // picture read here is the one on screen before the key.
        auto renderer = host.video()->renderer();
        // How frames reach the window: straight into its back buffer (and how its pixels are known), or
        // through the kept frame texture.
        const kite::WindowBuffer* buffer = renderer->windowBuffer();
        std::printf("FRAMES %s\n", buffer   ? buffer->how().c_str()
                                   : window ? "through a kept texture"
                                            : "kept by the window (offscreen)");
        std::vector<std::uint8_t> before;
        int pending = -1; // the press whose changed picture is awaited
        // Reads the window back; its time counts for the press awaited (or just dispatched). Returns it.
        auto readBack = [&](std::vector<std::uint8_t>& into) {
            const auto t0 = Clock::now();
            auto picture = renderer->readPixels();
            into = picture ? std::move(picture->pixels) : std::vector<std::uint8_t>{};
            const double spent = ms(Clock::now()) - ms(t0);
            std::lock_guard lock(mutex);
            if (pending >= 0) log[static_cast<std::size_t>(pending)].readBack += spent;
            return spent;
        };
        auto listener = runtime.addKeyListener([&](kite::KeyboardEvent&) {
            {
                std::lock_guard lock(mutex);
                if (dispatched >= presses) return;
                log[static_cast<std::size_t>(dispatched)].dispatched = ms(Clock::now());
                pending = dispatched++;
            }
            readBack(before);
        });
        // What one frame costs here (its start to its present), to read the latency against.
        double frameStart = -1;
        auto frameListener = kite::EventLoop::main().addFrameListener(
            [&](double) { frameStart = ms(Clock::now()); }, -1000000, kite::FrameDemand::OnRequest);
        auto hostPresent = renderer->onPresent;
        std::vector<std::uint8_t> now;
        renderer->onPresent = [&, hostPresent] {
            if (hostPresent) hostPresent();
            const double at = ms(Clock::now());
            if (frameStart >= 0) frames.push_back(at - frameStart);
            frameStart = -1;
            if (pending < 0) return;
            const double spent = readBack(now);
            Press& p = log[static_cast<std::size_t>(pending)];
            ++p.presents;
            if (now != before) {
                // This read-back came after the present that showed the press: not part of its time.
                p.readBack -= spent;
                p.presented = at;
                pending = -1;
            }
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
            std::fprintf(
                stderr, "pushed %.1f dispatched +%.1f presented +%.1f (%d presents, read-backs %.1f ms)\n",
                p.pushed, p.dispatched - p.pushed, p.presented - p.dispatched, p.presents, p.readBack);
    if (!frames.empty()) {
        std::sort(frames.begin(), frames.end());
        result.frame = frames[frames.size() / 2];
    }
    std::vector<double> latency;
    for (const Press& p : log)
        if (p.dispatched >= 0 && p.presented >= 0) latency.push_back(p.presented - p.pushed - p.readBack);
    return summarize(result, latency);
}

// The limit: SDL alone, as the application opens it (offscreen GL headless, waiting for each frame as
// its host does there; a window with vsync otherwise), waiting in SDL's event queue; each key draws the
// full window (one picture of its size) and a marker at the key's place, and presents.
Series runBare(int presses, bool window, int width, int height, unsigned seed) {
    Series result;
    if (!window) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return result;
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* win =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    SDL_Renderer* r = nullptr;
    for (int i = 0, n = SDL_GetNumRenderDrivers(); win && !r && i < n; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, "opengl") == 0)
            r = SDL_CreateRenderer(win, i,
                                   SDL_RENDERER_ACCELERATED | (window ? SDL_RENDERER_PRESENTVSYNC : 0));
    }
    if (!r) {
        std::fprintf(stderr, "bench_key_frame: no GL renderer: %s\n", SDL_GetError());
        return result;
    }
    SDL_Texture* picture =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
    {
        std::vector<std::uint32_t> pixels(std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[std::size_t(y) * width + x] =
                    0xff000000u | std::uint32_t(x * 255 / width) << 8 | std::uint32_t(y * 255 / height);
        SDL_UpdateTexture(picture, nullptr, pixels.data(), width * 4);
    }
    auto drawFrame = [&](int place) {
        if (!window) { // the host's wait for the GPU to finish the frame before, headless
            Uint32 pixel;
            SDL_Rect one{0, 0, 1, 1};
            SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        }
        SDL_RenderCopy(r, picture, nullptr, nullptr);
        SDL_Rect marker{200 + place * 500, 400, 400, 300};
        SDL_SetRenderDrawColor(r, 255, 200, 0, 255);
        SDL_RenderFillRect(r, &marker);
        SDL_RenderPresent(r);
    };
    drawFrame(0);
    std::vector<double> pushed(static_cast<std::size_t>(presses), -1), latency;
    std::mutex mutex;
    std::thread pusher([&] {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> gap(250, 450);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        for (int i = 0; i < presses; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(gap(rng)));
            SDL_Event down{};
            down.type = SDL_KEYDOWN;
            down.key.keysym.sym = i % 2 == 0 ? SDLK_RIGHT : SDLK_LEFT;
            {
                std::lock_guard lock(mutex);
                pushed[static_cast<std::size_t>(i)] = ms(Clock::now());
            }
            SDL_PushEvent(&down);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    int seen = 0;
    for (SDL_Event e; SDL_WaitEvent(&e) && e.type != SDL_QUIT;) {
        if (e.type != SDL_KEYDOWN || seen >= presses) continue;
        drawFrame(e.key.keysym.sym == SDLK_RIGHT ? 1 : 0);
        std::lock_guard lock(mutex);
        latency.push_back(ms(Clock::now()) - pushed[static_cast<std::size_t>(seen++)]);
    }
    pusher.join();
    SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return summarize(result, latency);
}

Series runChild(const std::string& self, const std::string& what, int index, int presses, bool window,
                const std::string& size) {
    std::string cmd = "'" + self + "' --" + what + " " + std::to_string(index) + " --presses " +
                      std::to_string(presses) + (window ? " --window" : "") + " --size " + size +
                      " 2>/dev/null";
    Series r;
    if (FILE* out = popen(cmd.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, out))
            if (std::strncmp(line, "FRAMES ", 7) == 0)
                r.frames.assign(line + 7, std::strcspn(line + 7, "\n"));
            else if (std::strncmp(line, "RESULT ", 7) == 0)
                std::sscanf(line + 7, "%lf %lf %d %d %lf", &r.p50, &r.p99, &r.over, &r.presses, &r.frame);
        pclose(out);
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    int presses = 40, series = 10, child = -1, width = 1920, height = 1080;
    bool window = false, bare = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--presses") && i + 1 < argc)
            presses = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--series") && i + 1 < argc)
            series = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--window"))
            window = true;
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc &&
                 std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
            ++i;
        else if ((!std::strcmp(argv[i], "--child") || !std::strcmp(argv[i], "--bare")) && i + 1 < argc) {
            bare = !std::strcmp(argv[i], "--bare");
            child = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: bench_key_frame [--presses N] [--series N] [--window] [--size WxH]\n");
            return 2;
        }
    }
    if (child >= 0) { // one series in a process of its own (the application runs once per process)
        const unsigned seed = 17u + static_cast<unsigned>(child);
        Series r =
            bare ? runBare(presses, window, width, height, seed)
                 : runSeries(presses, window, std::to_string(width) + "x" + std::to_string(height), seed);
        std::printf("RESULT %f %f %d %d %f\n", r.p50, r.p99, r.over, r.presses, r.frame);
        return 0;
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<double> appP99, bareP99, appP50, bareP50;
    for (int s = 0; s < series; ++s) {
        const Series a = runChild(self, "child", s, presses, window, size);
        if (s == 0) std::printf("the application's frames: %s\n", a.frames.c_str());
        const Series b = runChild(self, "bare", s, presses, window, size);
        std::printf(
            "series %d: application %d presses, median %.1f ms, p99 %.1f ms (a frame takes %.1f ms) | "
            "bare SDL %d presses, median %.1f ms, p99 %.1f ms | ratio of the p99s %.2f\n",
            s + 1, a.presses, a.p50, a.p99, a.frame, b.presses, b.p50, b.p99, b.p99 > 0 ? a.p99 / b.p99 : 0);
        std::fflush(stdout);
        if (a.presses > 0) appP99.push_back(a.p99), appP50.push_back(a.p50);
        if (b.presses > 0) bareP99.push_back(b.p99), bareP50.push_back(b.p50);
    }
    if (appP99.empty() || bareP99.empty()) return 1;
    const double ratio = percentile(appP99, 0.5) / percentile(bareP99, 0.5);
    const double worst =
        *std::max_element(appP99.begin(), appP99.end()) / *std::max_element(bareP99.begin(), bareP99.end());
    std::printf(
        "key -> presented frame that shows it (%s, %s), median of %zu series: application p99 %.1f ms "
        "(median %.1f ms), worst p99 %.1f ms | bare SDL loop p99 %.1f ms (median %.1f ms), worst p99 "
        "%.1f ms | ratio %.2f (limit 1.3) %s, worst against worst %.2f\n",
        window ? "window" : "headless", size.c_str(), appP99.size(), percentile(appP99, 0.5),
        percentile(appP50, 0.5), *std::max_element(appP99.begin(), appP99.end()), percentile(bareP99, 0.5),
        percentile(bareP50, 0.5), *std::max_element(bareP99.begin(), bareP99.end()), ratio,
        ratio <= 1.3 ? "ok" : "OVER", worst);
    return ratio <= 1.3 ? 0 : 1;
}
