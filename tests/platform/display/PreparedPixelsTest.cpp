#include "platform/display/PreparedPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kite::Bitmap;
using kite::PreparedPixels;

Bitmap filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    Bitmap bitmap;
    bitmap.width = w;
    bitmap.height = h;
    for (int i = 0; i < w * h; ++i)
        bitmap.pixels.insert(bitmap.pixels.end(), {r, g, b, a});
    return bitmap;
}

} // namespace

TEST(PreparedPixels, OpaqueBlocksAreKnownPerBlockAndOnlyAWhollyOpaqueBitmapGetsSixteenBits) {
    // 10 x 9: two blocks a row and two a column, the last ones cut.
    Bitmap bitmap = filled(10, 9, 10, 20, 30);
    auto opaque = PreparedPixels::of(bitmap);
    EXPECT_TRUE(opaque->opaque);
    EXPECT_EQ(opaque->opaqueBlocks, (std::vector<std::uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(opaque->rgb565.size(), 90u);
    EXPECT_TRUE(PreparedPixels::of(bitmap, false)->rgb565.empty()); // not asked for

    // One pixel short of opaque in the last block, in its cut corner.
    bitmap.pixels[(8 * 10 + 9) * 4 + 3] = 254;
    auto cut = PreparedPixels::of(bitmap);
    EXPECT_FALSE(cut->opaque);
    EXPECT_EQ(cut->opaqueBlocks, (std::vector<std::uint8_t>{1, 1, 1, 0}));
    EXPECT_TRUE(cut->rgb565.empty());

    EXPECT_TRUE(PreparedPixels::of(Bitmap{})->opaqueBlocks.empty()); // no pixels: nothing known
}

TEST(PreparedPixels, SixteenBitsKeepTheLevelsAndDitherBetweenThem) {
    // Values on a level stay on it at every place of the pattern; 0 and 255 are levels of every channel.
    struct Case {
        std::uint8_t r, g, b;
        std::uint16_t expected;
    };
    for (const Case& c : {Case{0, 0, 0, 0x0000}, Case{255, 255, 255, 0xffff}, Case{255, 0, 0, 0xf800},
                          Case{0, 255, 0, 0x07e0}, Case{0, 0, 255, 0x001f}}) {
        for (std::uint16_t p : PreparedPixels::toRgb565(filled(4, 4, c.r, c.g, c.b)))
            EXPECT_EQ(p, c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // 127 of red lies 0.44 of the way from level 15 (123.4) to 16 (131.6): over a 4 x 4 tile, 7 of the
    // 16 pixels take the upper level and the rest the lower one.
    const auto tile = PreparedPixels::toRgb565(filled(4, 4, 127, 0, 0));
    int upper = 0;
    for (std::uint16_t p : tile) {
        const int level = p >> 11;
        EXPECT_TRUE(level == 15 || level == 16) << level;
        upper += level == 16;
    }
    EXPECT_EQ(upper, 7);
}

TEST(PreparedPixels, AnUploadTakesTheOneMadeAheadOnlyWhileItFitsTheBitmap) {
    Bitmap bitmap = filled(8, 8, 1, 2, 3);
    bitmap.prepared = PreparedPixels::of(bitmap, false);
    EXPECT_EQ(PreparedPixels::forUpload(bitmap, false), bitmap.prepared);
    auto withPixels = PreparedPixels::forUpload(bitmap, true); // sixteen bits asked for, not made ahead
    EXPECT_NE(withPixels, bitmap.prepared);
    EXPECT_EQ(withPixels->rgb565.size(), 64u);
    bitmap.prepared = withPixels;
    EXPECT_EQ(PreparedPixels::forUpload(bitmap, true), withPixels);
    // Made for other pixels (a bitmap of another size): made again.
    Bitmap other = filled(4, 4, 1, 2, 3);
    other.prepared = withPixels;
    EXPECT_EQ(PreparedPixels::forUpload(other, true)->width, 4);
}
