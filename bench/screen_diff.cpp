// Compares two folders of screenshots (the PNGs of bench/screens.sh) pixel for pixel: for every file of
// the first folder, the number of pixels that differ at all, those that differ by more than the
// tolerance in some channel, and the largest difference of a channel. Exits 1 when a file is missing, of
// another size, or differs by more than the tolerance. With more runs of the "before" side, pixels that
// differ between the before runs (what moves on its own, or a random pick) are left out and counted apart.
//
//     bench_screen_diff BEFORE_DIR AFTER_DIR [TOLERANCE [BEFORE_AGAIN_DIR...]]   # tolerance per channel,
//     /255

#include "platform/assets/PngDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

std::optional<Picture> load(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 24) return std::nullopt;
    auto be32 = [&](std::size_t at) {
        return static_cast<int>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
    };
    Picture p;
    p.width = be32(16);
    p.height = be32(20);
    if (p.width <= 0 || p.height <= 0 || p.width > 16384 || p.height > 16384) return std::nullopt;
    p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
    std::string error;
    if (!kite::PngDecoder::decodeInto(bytes, p.width, p.height, p.rgba.data(), &error)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
        return std::nullopt;
    }
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: bench_screen_diff BEFORE_DIR AFTER_DIR [TOLERANCE [BEFORE_AGAIN_DIR...]]\n");
        return 2;
    }
    const int tolerance = argc > 3 ? std::atoi(argv[3]) : 1;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(argv[1]))
        if (e.path().extension() == ".png") files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    bool ok = !files.empty();
    for (const auto& name : files) {
        auto a = load(fs::path(argv[1]) / name), b = load(fs::path(argv[2]) / name);
        if (!a || !b || a->width != b->width || a->height != b->height) {
            std::printf("%-24s missing, unreadable or of another size\n", name.c_str());
            ok = false;
            continue;
        }
        std::vector<Picture> again;
        for (int k = 4; k < argc; ++k)
            if (auto p = load(fs::path(argv[k]) / name); p && p->width == a->width && p->height == a->height)
                again.push_back(std::move(*p));
        long differ = 0, over = 0, moving = 0;
        int largest = 0;
        for (std::size_t i = 0; i < a->rgba.size(); i += 4) {
            if (std::any_of(again.begin(), again.end(),
                            [&](const Picture& p) { return std::memcmp(&a->rgba[i], &p.rgba[i], 4) != 0; })) {
                ++moving;
                continue;
            }
            int d = 0;
            for (int c = 0; c < 4; ++c)
                d = std::max(d, std::abs(a->rgba[i + c] - b->rgba[i + c]));
            differ += d > 0;
            over += d > tolerance;
            largest = std::max(largest, d);
        }
        std::printf("%-24s %dx%d  differing pixels %ld, over %d: %ld, largest difference %d", name.c_str(),
                    a->width, a->height, differ, tolerance, over, largest);
        if (!again.empty()) std::printf(" (%ld left out: they differ between the before runs)", moving);
        std::printf("\n");
        ok = ok && over == 0;
    }
    std::printf(ok ? "same\n" : "DIFFERENT\n");
    return ok ? 0 : 1;
}
