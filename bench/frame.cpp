// Frame cost of the SDL renderer: a 1920 × 1080 stage of 500 images (ten textures, some turned and
// scaled, in nested containers) and 20 text fields, drawn and presented headless. The reference draws
// the same quads with a bare SDL loop (one SDL_RenderGeometry call a quad, vertices computed beforehand),
// so the ratio of the two is what the display tree, transforms and batching cost on top of SDL. Headless
// GL frames are waited for after present in both (as SdlRenderer does headless).
//
//     bench_frame --benchmark_filter=software
//
// Then the area the application's frames shade (`--scenes` alone: only that): velmi runs headless at
// both aspects through the menu, the exit box, a card, the parents' corner and the game; for each scene
// the frames presented from the input that brings it to its being up (its entry), and for 1.5 s after
// that (what moves while it rests; the boxes' closing are scenes of their own), read from the events log
// (VELMI_EVENTS_PRESENTS=1 gives each frame's shaded pixels and draw calls), in multiples of the window's
// pixels: the median frame and the largest, the largest against the limit of 1.3 windows.
//
// This file talks to SDL directly for the reference loop; the engine's side goes through SdlRenderer.

#include "Spawn.h"

#include "platform/display/Container.h"
#include "platform/display/Fonts.h"
#include "platform/display/Image.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/sdl/DrawList.h"
#include "platform/sdl/SdlRenderContext.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlTexture.h"
#include "platform/sdl/SdlVideo.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace kite;

namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;
constexpr int IMAGES = 500, TEXTS = 20, TEXTURES = 10, GROUPS = 10;

std::shared_ptr<Bitmap> tile(int size, std::uint32_t rgb) {
    auto b = std::make_shared<Bitmap>();
    b->width = b->height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool edge = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
            b->pixels.insert(b->pixels.end(), {static_cast<std::uint8_t>(edge ? 0 : rgb >> 16),
                                               static_cast<std::uint8_t>(edge ? 0 : rgb >> 8),
                                               static_cast<std::uint8_t>(edge ? 0 : rgb),
                                               static_cast<std::uint8_t>((x + y) % 7 ? 255 : 128)});
        }
    return b;
}

struct Scene {
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(WIDTH, HEIGHT);
    std::shared_ptr<Container> overlay = std::make_shared<Container>();
    std::vector<std::shared_ptr<Image>> images;

    Scene() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<std::shared_ptr<Texture>> textures;
        for (int i = 0; i < TEXTURES; ++i)
            textures.push_back(Texture::fromBitmap(tile(64, 0x204060 + 0x151515 * i)));
        std::vector<std::shared_ptr<Container>> groups;
        for (int g = 0; g < GROUPS; ++g) {
            auto c = std::make_shared<Container>();
            c->setX(u(rng) * 200);
            c->setY(u(rng) * 100);
            stage->addChild(c);
            groups.push_back(c);
        }
        for (int i = 0; i < IMAGES; ++i) {
            // Runs of one texture, as atlases give them.
            auto img = std::make_shared<Image>(textures[(i / 10) % TEXTURES]);
            img->setX(u(rng) * (WIDTH - 300));
            img->setY(u(rng) * (HEIGHT - 200));
            img->setScale(0.75 + u(rng));
            if (i % 5 == 0) img->setRotation(u(rng) * 360);
            if (i % 3 == 0) img->setAlpha(0.6);
            groups[static_cast<std::size_t>(i * GROUPS / IMAGES)]->addChild(img);
            images.push_back(img);
        }
        for (int i = 0; i < TEXTS; ++i) {
            auto t = std::make_shared<TextField>(400, 60, "Text " + std::to_string(i) + " 文字 words",
                                                 "BenchFont", 40, 0xffffff);
            t->setX((i % 4) * 460 + 20);
            t->setY((i / 4) * 200 + 40);
            stage->addChild(t);
        }
    }
};

void registerFont() {
    for (const char* f : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                          VELMI_SOURCE_DIR "/assets/fonts/FontYaHei.ttf"})
        if (std::filesystem::exists(f)) {
            Fonts::registerFont("BenchFont", f, std::string(f).ends_with(".ttc") ? 2 : 0);
            return;
        }
}

std::unique_ptr<SdlVideo> openVideo(benchmark::State& state, const char* driver) {
    std::string error;
    SdlVideo::Settings s;
    s.headless = true;
    s.width = WIDTH;
    s.height = HEIGHT;
    s.renderDriver = driver;
    auto video = SdlVideo::open(s, error);
    if (!video) state.SkipWithError(error.c_str());
    return video;
}

void engineFrame(benchmark::State& state, const char* driver) {
    registerFont();
    auto video = openVideo(state, driver);
    if (!video) return;
    Scene scene;
    auto& renderer = *video->renderer();
    // Every frame whole, as the bare loop draws them (a kept frame would draw nothing again: nothing moves).
    renderer.setRetainFrames(false);
    renderer.render(*scene.stage, *scene.overlay); // uploads and text renderings happen here, once
    for (auto _ : state)
        renderer.render(*scene.stage, *scene.overlay);
    state.counters["quads"] = renderer.lastQuadCount();
    state.SetLabel(video->rendererName());
}

// The same quads as the engine draws (the images and the rendered texts), each with its own
// SDL_RenderGeometry call.
void bareSdlFrame(benchmark::State& state, const char* driver) {
    registerFont();
    auto video = openVideo(state, driver);
    if (!video) return;
    Scene scene;
    auto& renderer = *video->renderer();
    renderer.render(*scene.stage, *scene.overlay);
    SDL_Renderer* r = video->context()->renderer();

    struct Quad {
        SDL_Texture* texture;
        SDL_Vertex v[4];
    };
    std::vector<Quad> quads;
    auto addQuad = [&](SDL_Texture* t, const Matrix& m, double w, double h, Uint8 alpha) {
        Quad q{t, {}};
        const double xs[4] = {0, w, w, 0}, ys[4] = {0, 0, h, h};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            Point p = m.apply({xs[i], ys[i]});
            q.v[i] = {
                {static_cast<float>(p.x), static_cast<float>(p.y)}, {255, 255, 255, alpha}, {us[i], vs[i]}};
        }
        quads.push_back(q);
    };
    for (const auto& child : scene.stage->children()) {
        if (auto text = std::dynamic_pointer_cast<TextField>(child)) {
            if (auto t = renderer.text().render(*text, 1))
                addQuad(t->texture->sdl(),
                        text->transformationMatrix() * Matrix{1, 0, 0, 1, t->rect.x, t->rect.y},
                        t->rect.width, t->rect.height, 255);
            continue;
        }
        auto group = std::static_pointer_cast<Container>(child);
        for (const auto& o : group->children()) {
            auto img = std::static_pointer_cast<Image>(o);
            auto* gpu = static_cast<SdlTexture*>(img->texture()->source()->gpu());
            addQuad(gpu->sdl(), group->transformationMatrix() * img->transformationMatrix(), 64, 64,
                    static_cast<Uint8>(std::lround(img->alpha() * 255)));
        }
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    // Like the engine's headless GL frames, wait until the GPU has drawn each one.
    bool finish = !(video->context()->info().flags & SDL_RENDERER_SOFTWARE);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (const Quad& q : quads)
            SDL_RenderGeometry(r, q.texture, q.v, 4, indices, 6);
        SDL_RenderPresent(r);
        if (finish) {
            Uint32 pixel;
            SDL_Rect one{0, 0, 1, 1};
            SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        }
    }
    state.counters["quads"] = static_cast<double>(quads.size());
    state.SetLabel(video->rendererName());
}

} // namespace

BENCHMARK_CAPTURE(engineFrame, software, "software")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bareSdlFrame, software, "software")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineFrame, opengl, "opengl")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bareSdlFrame, opengl, "opengl")->Unit(benchmark::kMicrosecond);

// One scripted run of the application through the scenes. A scene's entry is the frames between the
// screenshot events "<scene>-from" (the input that brings it) and "<scene>-rest" (its own event that it
// is up), its rest the frames from there to "<scene>" 1.5 s later (what moves while it rests). The menu's
// scene is a press of Right on the menu at rest: the focus moves to the next item; the card's entry holds
// its growing in, the exit box's and the corner's their opening, "exit-close" and "corner-close" their
// closing.
constexpr const char* SCENE_SCRIPT = R"(await menu.action action=rest frame=32 60000
screenshot {work}/menu-from.png
key Right
await focus index=1
screenshot {work}/menu-rest.png
wait 1500
screenshot {work}/menu.png
key Left
await focus index=0
wait 300
key Back
screenshot {work}/exit-from.png
await box.open ui=退出弹窗 30000
screenshot {work}/exit-rest.png
wait 1500
screenshot {work}/exit.png
key Right
await focus name=btnNo
wait 300
screenshot {work}/exit-close-from.png
key Enter
await screen.resume ui=主界面
screenshot {work}/exit-close-rest.png
wait 300
screenshot {work}/exit-close.png
key Enter
screenshot {work}/card-from.png
await sound.start name=101_cn channel=voice 60000
screenshot {work}/card-rest.png
wait 1500
screenshot {work}/card.png
keydown Menu
await key.hold 10000
keyup Menu
screenshot {work}/corner-from.png
await box.open ui=家长设置 30000
screenshot {work}/corner-rest.png
wait 1500
screenshot {work}/corner.png
screenshot {work}/corner-close-from.png
key Back
await box.close ui=家长设置
screenshot {work}/corner-close-rest.png
wait 500
screenshot {work}/corner-close.png
key Down
await deck.focus on=play
wait 150
screenshot {work}/game-from.png
key Enter
await game.shown round=1 30000
screenshot {work}/game-rest.png
wait 1500
screenshot {work}/game.png
quit
)";

// Every frame of every scene, the transitions included, shades at most this many times the window.
constexpr double LIMIT = 1.3;

int sceneAreas() {
    namespace fs = std::filesystem;
    const fs::path velmi = bench::buildDir() / "velmi";
    const fs::path work = fs::temp_directory_path() / ("velmi-bench-frame-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::string script = SCENE_SCRIPT;
    for (std::size_t at; (at = script.find("{work}")) != std::string::npos;)
        script.replace(at, 6, work.string());
    std::ofstream(work / "scenes.txt") << script;
    const std::vector<std::string> env = {"VELMI_EVENTS_PRESENTS=1",
                                          "VELMI_AMF_GATEWAY=http://127.0.0.1:9/Gateway.aspx"};
    std::vector<std::string> withWhole = env;
    withWhole.push_back("VELMI_WHOLE_FRAMES=1");
    int failures = 0;
    std::printf("shaded area per frame, in window pixels (draw calls of the median frame)\n");
    for (const char* window : {"1920x1080", "2048x1536"})
        for (const bool whole : {true, false}) {
            fs::remove_all(work / "storage");
            const fs::path events = work / "events.jsonl";
            const pid_t pid = bench::spawn({velmi.string(), "--headless", "--window", window, "--script",
                                            (work / "scenes.txt").string(), "--events", events.string(),
                                            "--storage", (work / "storage").string()},
                                           whole ? withWhole : env);
            const char* mode = whole ? "whole frames" : "kept frame  ";
            int status = -1;
            if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
                WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "%s: the application's run failed (status %d)\n", window, status);
                ++failures;
                continue;
            }
            std::istringstream lines(bench::slurp(events));
            struct Frame {
                double shaded;
                long calls;
            };
            // (scene, phase) in the order met; phase 0 the entry, 1 the rest.
            std::vector<std::pair<std::string, std::vector<Frame>>> phases;
            bool open = false;
            double windowPixels = 0;
            for (std::string line; std::getline(lines, line);) {
                const auto e = nlohmann::json::parse(line, nullptr, false);
                if (!e.is_object()) continue;
                const std::string kind = e.value("kind", "");
                if (kind == "screenshot") {
                    const std::string name = fs::path(e.value("file", "")).stem().string();
                    open = name.ends_with("-from") || name.ends_with("-rest");
                    if (name.ends_with("-from"))
                        phases.push_back({name.substr(0, name.size() - 5) + " entry", {}});
                    if (name.ends_with("-rest"))
                        phases.push_back({name.substr(0, name.size() - 5) + " rest", {}});
                } else if (kind == "present" && open && e.contains("shaded")) {
                    windowPixels = e.value("window", 0.0);
                    phases.back().second.push_back(
                        {e.value("shaded", 0.0),
                         e.contains("calls") ? static_cast<long>(e["calls"].size()) : 0L});
                }
            }
            for (auto& [name, frames] : phases) {
                if (frames.empty() || windowPixels <= 0) {
                    std::printf("%s %s %-12s no frames\n", window, mode, name.c_str());
                    continue;
                }
                std::sort(frames.begin(), frames.end(),
                          [](const Frame& a, const Frame& b) { return a.shaded < b.shaded; });
                const Frame& mid = frames[frames.size() / 2];
                const double largest = frames.back().shaded / windowPixels;
                std::printf("%s %s %-17s %3zu frames: median %.2f x (%.2f Mpx, %ld calls), largest %.2f x: "
                            "%.2f of the limit (%.1f x) %s\n",
                            window, mode, name.c_str(), frames.size(), mid.shaded / windowPixels,
                            mid.shaded / 1e6, mid.calls, largest, largest / LIMIT, LIMIT,
                            largest <= LIMIT ? "ok" : "over");
            }
        }
    fs::remove_all(work);
    return failures ? 1 : 0;
}

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    bool scenesOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--scenes") == 0) scenesOnly = true;
    if (!scenesOnly) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        SDL_Quit();
    }
    // The application chooses its own video driver.
    unsetenv("SDL_VIDEODRIVER");
    return sceneAreas();
}
