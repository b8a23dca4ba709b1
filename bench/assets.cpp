// Asset loading: a folder of four 2048 x 2048 atlas pages and 40 short MP3s through the asset manager,
// against the sum of the single-file decode times; and the decode time of a 750 x 750 JPEG and of a 2 s
// MP3. The files are generated into a temporary folder at start (stb_image_write, sox and lame).

#include "platform/assets/AssetManager.h"
#include "platform/assets/ImageDecoder.h"
#include "platform/audio/Sound.h"
#include "platform/core/EventLoop.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using namespace kite;
namespace fs = std::filesystem;

namespace {

constexpr int PAGES = 4;
constexpr int PAGE_SIZE = 2048;
constexpr int SOUNDS = 40;

std::vector<std::uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// An atlas page as an exporter packs it: opaque, shaded rectangles on a transparent ground.
std::vector<std::uint8_t> atlasPixels(unsigned seed) {
    std::vector<std::uint8_t> px(std::size_t(PAGE_SIZE) * PAGE_SIZE * 4, 0);
    std::mt19937 random(seed);
    for (int cell = 0; cell < 64; ++cell) {
        int x0 = (cell % 8) * 256 + 4, y0 = (cell / 8) * 256 + 4, w = 160 + random() % 88,
            h = 160 + random() % 88;
        std::uint8_t r = random(), g = random(), b = random();
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                std::uint8_t* p = &px[(std::size_t(y) * PAGE_SIZE + x) * 4];
                p[0] = std::uint8_t(r + (x - x0) / 2);
                p[1] = std::uint8_t(g + (y - y0) / 2);
                p[2] = b;
                p[3] = 255;
            }
    }
    return px;
}

// A card picture as the package has them: a flat-shaded illustration on white (12 to 23 KB as JPEG).
std::vector<std::uint8_t> cardPixels() {
    std::vector<std::uint8_t> px(750 * 750 * 3, 255);
    struct Disc {
        double x, y, r;
        std::uint8_t red, green, blue;
    };
    const Disc discs[] = {
        {375, 400, 280, 230, 60, 50}, {300, 300, 90, 250, 140, 120}, {470, 150, 60, 80, 160, 60}};
    for (int y = 0; y < 750; ++y)
        for (int x = 0; x < 750; ++x)
            for (const Disc& d : discs) {
                double dist = std::hypot(x - d.x, y - d.y);
                if (dist > d.r) continue;
                double shade = 1.0 - 0.35 * dist / d.r;
                std::uint8_t* p = &px[(std::size_t(y) * 750 + x) * 3];
                bool outline = dist > d.r - 6;
                p[0] = outline ? 40 : std::uint8_t(d.red * shade);
                p[1] = outline ? 30 : std::uint8_t(d.green * shade);
                p[2] = outline ? 30 : std::uint8_t(d.blue * shade);
            }
    return px;
}

struct Files {
    fs::path dir;     ///< the folder the asset manager loads
    fs::path jpeg;    ///< 750 x 750
    fs::path longMp3; ///< 2 s
    std::string problem;

    Files() {
        dir = fs::temp_directory_path() / ("velmi-bench-assets-" + std::to_string(::getpid()));
        fs::create_directories(dir / "load");
        for (int i = 0; i < PAGES; ++i) {
            std::string name = "page_" + std::to_string(i);
            auto px = atlasPixels(unsigned(i + 1));
            stbi_write_png((dir / "load" / (name + ".png")).c_str(), PAGE_SIZE, PAGE_SIZE, 4, px.data(),
                           PAGE_SIZE * 4);
            std::string xml = "<TextureAtlas imagePath=\"" + name + ".png\">\n";
            for (int cell = 0; cell < 64; ++cell)
                xml += "  <SubTexture name=\"" + name + "_" + std::to_string(cell) + "\" x=\"" +
                       std::to_string((cell % 8) * 256) + "\" y=\"" + std::to_string((cell / 8) * 256) +
                       "\" width=\"256\" height=\"256\"/>\n";
            writeAll(dir / "load" / (name + ".xml"), xml + "</TextureAtlas>\n");
        }
        auto card = cardPixels();
        jpeg = dir / "card.jpg";
        stbi_write_jpg(jpeg.c_str(), 750, 750, 3, card.data(), 85);

        // Words of about 0.7 s and one 2 s clip, 44.1 kHz, VBR so that decoders trim them exactly.
        std::string d = dir.string();
        std::string cmd = "sox -n -r 44100 -c 1 '" + d + "/word.wav' synth 0.7 sine 300-900 vol 0.5 && " +
                          "sox -n -r 44100 -c 1 '" + d + "/long.wav' synth 2 sine 440 vol 0.5 && " +
                          "lame --quiet -V 5 '" + d + "/word.wav' '" + d + "/word.mp3' && " +
                          "lame --quiet -V 5 '" + d + "/long.wav' '" + d + "/long.mp3'";
        if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) {
            problem = "sox and lame are needed to make the MP3s";
            return;
        }
        longMp3 = dir / "long.mp3";
        for (int i = 0; i < SOUNDS; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "word_%02d.mp3", i);
            fs::copy_file(dir / "word.mp3", dir / "load" / name);
        }
    }
    ~Files() { fs::remove_all(dir); }
};

Files& files() {
    static Files f;
    return f;
}

// One file read and decoded the way the asset manager's workers do it, on this thread. What it makes is
// kept in `keep`, as the manager keeps it, so that both pay for fresh memory alike.
void decodeOne(const fs::path& path, std::vector<std::shared_ptr<const void>>& keep) {
    auto bytes = readAll(path);
    std::string ext = path.extension().string();
    if (ext == ".png" || ext == ".jpg") {
        keep.push_back(Texture::fromBitmap(ImageDecoder::decode(bytes)));
    } else if (ext == ".mp3") {
        keep.push_back(Sound::decodeMp3(bytes));
    } else {
        auto doc = std::make_shared<pugi::xml_document>();
        doc->load_buffer(bytes.data(), bytes.size());
        keep.push_back(doc);
        benchmark::DoNotOptimize(TextureAtlas::parseDescription(std::string(bytes.begin(), bytes.end())));
    }
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_DecodeJpeg750(benchmark::State& state) {
    auto bytes = readAll(files().jpeg);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageDecoder::decode(bytes));
    state.counters["file_kb"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_DecodeJpeg750)->Unit(benchmark::kMillisecond);

void BM_DecodeMp3TwoSeconds(benchmark::State& state) {
    if (!files().problem.empty()) return state.SkipWithError(files().problem.c_str());
    auto bytes = readAll(files().longMp3);
    for (auto _ : state)
        benchmark::DoNotOptimize(Sound::decodeMp3(bytes));
    state.counters["file_kb"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_DecodeMp3TwoSeconds)->Unit(benchmark::kMillisecond);

void BM_DecodeAtlasPage(benchmark::State& state) {
    auto bytes = readAll(files().dir / "load" / "page_0.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageDecoder::decode(bytes));
    state.counters["file_kb"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_DecodeAtlasPage)->Unit(benchmark::kMillisecond);

// The folder through the asset manager (the time reported), and in the same iteration every file of it
// decoded one after another on this thread: `serial_ms` is that sum, `speedup` the ratio of the two.
void BM_FolderThroughAssetManager(benchmark::State& state) {
    if (!files().problem.empty()) return state.SkipWithError(files().problem.c_str());
    auto loop = std::make_shared<EventLoop>();
    EventLoop::setMain(loop);
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(files().dir / "load"))
        paths.push_back(e.path());

    double serialMs = 0, managerMs = 0;
    for (auto _ : state) {
        {
            std::vector<std::shared_ptr<const void>> keep;
            auto start = std::chrono::steady_clock::now();
            for (const auto& path : paths)
                decodeOne(path, keep);
            serialMs += msSince(start);
        }
        auto start = std::chrono::steady_clock::now();
        {
            AssetManager assets;
            assets.enqueue((files().dir / "load").string());
            bool done = false;
            assets.loadQueue([&](double ratio) { done = ratio == 1; });
            if (!loop->runUntil([&] { return done; }, 120000))
                return state.SkipWithError("load did not finish");
            if (assets.getTextureAtlasNames().size() != PAGES || assets.getSoundNames().size() != SOUNDS)
                return state.SkipWithError("load incomplete");
            double ms = msSince(start);
            managerMs += ms;
            state.SetIterationTime(ms / 1000);
        }
    }
    state.counters["files"] = double(paths.size());
    state.counters["serial_ms"] = serialMs / double(state.iterations());
    state.counters["speedup"] = serialMs / managerMs;
}
BENCHMARK(BM_FolderThroughAssetManager)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
