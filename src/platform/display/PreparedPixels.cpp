/*
 * Turns a bitmap's RGBA bytes into what an upload needs: a map of opaque blocks and, for a wholly
 * opaque picture, dithered 16-bit pixels. An upload enters through forUpload(), which reuses the
 * result stored on the bitmap or falls back to of(); of() calls toRgb565() only once its scan has
 * found no transparency. The lookup tables are built once and only read afterwards, so worker and
 * loop thread can convert at the same time.
 */
#include "platform/display/PreparedPixels.h"

#include <algorithm>
#include <array>

namespace kite {

namespace {

constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// For each of the pattern's 16 thresholds and each 8-bit value, its level among `levels` + 1: the value
// times the levels in 32nds of a level, plus the threshold, rounded down.
struct Levels {
    std::array<std::array<std::uint16_t, 256>, 16> red{}, green{}, blue{};
    Levels() {
        for (int i = 0; i < 16; ++i) {
            const int t = i * 2 + 1;
            auto level = [t](int v, int levels) {
                // For v = 100 and 31 levels the exact value is 12.16: thresholds 27, 29 and 31
                // give 13, the rest give 12. As t stays below 32, a value exactly on a level, 0
                // and 255 included, never moves.
                return std::min(levels, (v * levels * 32 + t * 255) / (255 * 32));
            };
            for (int v = 0; v < 256; ++v) {
                red[i][v] = static_cast<std::uint16_t>(level(v, 31) << 11);
                green[i][v] = static_cast<std::uint16_t>(level(v, 63) << 5);
                blue[i][v] = static_cast<std::uint16_t>(level(v, 31));
            }
        }
    }
};

bool hasPixels(const Bitmap& bitmap) {
    // The signs are tested first, since a negative int cast to size_t would become huge.
    return bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.pixels.size() >= static_cast<std::size_t>(bitmap.width) * bitmap.height * 4;
}

} // namespace

std::vector<std::uint16_t> PreparedPixels::toRgb565(const Bitmap& bitmap) {
    static const Levels levels;
    if (!hasPixels(bitmap)) return {};
    std::vector<std::uint16_t> out(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    const std::uint8_t* p = bitmap.pixels.data();
    std::uint16_t* o = out.data();
    for (int y = 0; y < bitmap.height; ++y) {
        const int* row = BAYER[y & 3];
        for (int x = 0; x < bitmap.width; ++x, p += 4, ++o) {
            const int i = row[x & 3];
            *o = static_cast<std::uint16_t>(levels.red[i][p[0]] | levels.green[i][p[1]] |
                                            levels.blue[i][p[2]]);
        }
    }
    return out;
}

std::shared_ptr<const PreparedPixels> PreparedPixels::of(const Bitmap& bitmap, bool withRgb565) {
    auto prepared = std::make_shared<PreparedPixels>();
    if (!hasPixels(bitmap)) return prepared;
    prepared->width = bitmap.width;
    prepared->height = bitmap.height;
    // Rounds up: a width of 20 gives 3 blocks, the last one 4 pixels wide.
    const int bw = (bitmap.width + BLOCK - 1) / BLOCK, bh = (bitmap.height + BLOCK - 1) / BLOCK;
    prepared->opaqueBlocks.assign(static_cast<std::size_t>(bw) * bh, 1);
    bool opaque = true;
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* row = &bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width * 4];
        std::uint8_t* blocks = &prepared->opaqueBlocks[static_cast<std::size_t>(y / BLOCK) * bw];
        for (int x = 0; x < bitmap.width; ++x)
            if (row[x * 4 + 3] != 255) {
                // No early exit here: the remaining blocks still need their own marks.
                blocks[x / BLOCK] = 0;
                opaque = false;
            }
    }
    prepared->opaque = opaque;
    if (opaque && withRgb565) prepared->rgb565 = toRgb565(bitmap);
    return prepared;
}

std::shared_ptr<const PreparedPixels> PreparedPixels::forUpload(const Bitmap& bitmap, bool withRgb565) {
    const auto& ahead = bitmap.prepared;
    // Only the sizes are compared, so code that edits pixels in place must reset `prepared`, as
    // TextureSource::filterPixels() does. Missing 16-bit pixels are no reason to redo a bitmap
    // that is not opaque, which never gets them.
    if (ahead && ahead->width == bitmap.width && ahead->height == bitmap.height &&
        (!withRgb565 || !ahead->opaque || !ahead->rgb565.empty()))
        return ahead;
    return of(bitmap, withRgb565);
}

} // namespace kite
