// Frame cost of the SDL renderer: a 1920 × 1080 stage of 500 images (ten textures, some turned and
// scaled, in nested containers) and 20 text fields, drawn and presented headless. The reference draws
// the same quads with a bare SDL loop (one SDL_RenderGeometry call a quad, vertices computed beforehand),
// so the ratio of the two is what the display tree, transforms and batching cost on top of SDL. Headless
// GL frames are waited for after present in both (as SdlRenderer does headless).
//
//     bench_frame --benchmark_filter=software
//
// This file talks to SDL directly for the reference loop; the engine's side goes through SdlRenderer.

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

#include <cmath>
#include <filesystem>
#include <random>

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

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
