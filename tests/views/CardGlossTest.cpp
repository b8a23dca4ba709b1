// The card's gloss laid into a picture's pixels, against the picture and the overlay drawn one over the
// other by the real renderers (headless), and the overlays it cannot lay in.

#include "views/CardGloss.h"

#include "platform/display/Container.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/display/Texture.h"
#include "platform/sdl/SdlRenderContext.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlVideo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace velmi::test {
namespace {

using kite::Bitmap;

constexpr int SIZE = 240;

// An atlas page of 32 x 32 opaque red with the gloss in a 10 x 10 region at (12, 9): a white that fades
// from the top left corner, with one tinted column, so that sampling the wrong texel or a neighbour shows.
std::shared_ptr<kite::Texture> glossRegion() {
    auto page = std::make_shared<Bitmap>();
    page->width = page->height = 32;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 12 && x < 22 && y >= 9 && y < 19;
            const int gx = x - 12, gy = y - 9;
            const auto alpha = static_cast<std::uint8_t>(std::max(8, 120 - 9 * (gx + gy)));
            if (inside)
                page->pixels.insert(page->pixels.end(), {255, std::uint8_t(gx == 6 ? 200 : 255), 255, alpha});
            else
                page->pixels.insert(page->pixels.end(), {255, 0, 0, 255});
        }
    return kite::Texture::fromRegion(kite::Texture::fromBitmap(page), {12, 9, 10, 10});
}

// A picture of hard edges and every level: stripes and a diagonal ramp, with a translucent corner.
std::shared_ptr<Bitmap> picture(int size, bool translucentCorner) {
    auto b = std::make_shared<Bitmap>();
    b->width = b->height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const auto ramp = static_cast<std::uint8_t>((x + y) * 255 / (2 * size - 2));
            const auto stripe = static_cast<std::uint8_t>((x / 3 + y / 5) % 2 ? 230 : 20);
            const auto alpha =
                static_cast<std::uint8_t>(translucentCorner && x < size / 4 && y < size / 4 ? 90 : 255);
            b->pixels.insert(b->pixels.end(), {ramp, stripe, static_cast<std::uint8_t>(255 - ramp), alpha});
        }
    return b;
}

// The overlay as the card holds it: a clip-like container at the card's origin whose one image is
// scaled over the picture's square.
std::shared_ptr<kite::Container> overlayOver(const kite::Rect& square,
                                             std::shared_ptr<kite::Texture> texture) {
    auto overlay = std::make_shared<kite::Container>();
    auto shade = std::make_shared<kite::Image>(std::move(texture));
    shade->setX(square.x);
    shade->setY(square.y);
    shade->setScaleX(square.width / shade->texture()->width());
    shade->setScaleY(square.height / shade->texture()->height());
    overlay->addChild(shade);
    return overlay;
}

class CardGlossTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CardGlossTest, APictureWithItsGlossLaidInLooksAsTheTwoDrawnOneOverTheOtherWithinOneOf255) {
    kite::SdlVideo::Settings s;
    s.headless = true;
    s.width = s.height = SIZE;
    s.renderDriver = GetParam();
    std::string error;
    auto video = kite::SdlVideo::open(s, error);
    if (!video) GTEST_SKIP() << "no " << GetParam() << " renderer here: " << error;
    // Compared in 8 bits a channel: the 16-bit form of opaque pictures rounds each differently.
    video->context()->setCompactOpaque(false);
    auto& renderer = *video->renderer();
    renderer.setViewport(kite::fitShowAll(SIZE, SIZE, SIZE, SIZE), SIZE, SIZE);
    renderer.setRetainFrames(false);
    auto stage = std::make_shared<kite::Stage>(SIZE, SIZE);
    kite::Container none;
    auto draw = [&] {
        renderer.draw(*stage, none);
        auto pixels = renderer.readPixels();
        EXPECT_TRUE(pixels);
        return pixels ? *pixels : Bitmap{};
    };

    // Shrunk as the card's picture is at 1920x1080 (750 texels on 654 units), and drawn at its size.
    for (const auto& [texels, square, translucent] : {std::tuple{90, kite::Rect{20, 30, 78.5, 78.5}, false},
                                                      std::tuple{80, kite::Rect{120, 16, 80, 80}, true}}) {
        SCOPED_TRACE(std::to_string(texels) + " texels, translucent corner " + std::to_string(translucent));
        stage->removeChildren();
        auto card = std::make_shared<kite::Container>();
        stage->addChild(card);
        card->addChild(std::make_shared<kite::Quad>(SIZE, SIZE, 0x3060A0, 0xA06030)); // under the picture
        auto image = std::make_shared<kite::Image>(kite::Texture::fromBitmap(picture(texels, translucent)));
        image->setX(square.x);
        image->setY(square.y);
        image->setWidth(square.width);
        image->setHeight(square.height);
        card->addChild(image);
        auto overlay = overlayOver(square, glossRegion());
        card->addChild(overlay);
        const Bitmap apart = draw();

        // The page is on the GPU by now and its pixels are read back from there.
        auto shade = std::dynamic_pointer_cast<kite::Image>(overlay->getChildAt(0));
        ASSERT_FALSE(shade->texture()->source()->bitmap());
        auto gloss = CardGloss::of(*overlay, square);
        ASSERT_TRUE(gloss);
        auto glossed = picture(texels, translucent);
        gloss->apply(*glossed);
        image->setTexture(kite::Texture::fromBitmap(glossed));
        overlay->setAlpha(0);
        const Bitmap laid = draw();

        image->setTexture(kite::Texture::fromBitmap(picture(texels, translucent)));
        const Bitmap bare = draw(); // the picture without its gloss

        // Each channel of each pixel: the largest difference, and how many differ by more than 1.
        auto compare = [](const Bitmap& a, const Bitmap& b) {
            EXPECT_EQ(a.pixels.size(), b.pixels.size());
            std::pair<int, int> worstAndOverOne{0, 0};
            for (std::size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i) {
                const int d = std::abs(a.pixels[i] - b.pixels[i]);
                worstAndOverOne.first = std::max(worstAndOverOne.first, d);
                worstAndOverOne.second += d > 1;
            }
            return worstAndOverOne;
        };
        // Rounded twice either way (the two draws: the picture, then the blend; laid in: the texel, then
        // the draw), so now and then a channel lands 2 apart; this gloss is far steeper than the card's.
        const auto [worst, overOne] = compare(laid, apart);
        EXPECT_LE(worst, 2);
        EXPECT_LT(overOne, SIZE * SIZE * 3 / 200);
        EXPECT_GE(compare(bare, apart).first, 40); // the gloss shows: in its corner up to 120 of 255
    }
}

// The GL renderers, which the application draws with; SDL's software renderer samples a stretched texture
// its own way, with or without the gloss laid in.
INSTANTIATE_TEST_SUITE_P(Drivers, CardGlossTest, ::testing::Values("opengl", "opengles2"),
                         [](const auto& info) { return std::string(info.param); });

// What cannot be laid into the picture is left to be drawn: the overlay is then drawn as it is.
TEST(CardGloss, OverlaysThatDoNotLieAsOneWhiteImageInsideThePictureAreNotLaidIn) {
    const kite::Rect square{-340, -447, 654, 654};
    ASSERT_TRUE(CardGloss::of(*overlayOver(square, glossRegion()), square)); // the bitmap is held here
    struct Case {
        const char* what;
        std::function<void(kite::Container&)> change;
    };
    const Case cases[] = {
        {"reaching past the picture", [](kite::Container& o) { o.getChildAt(0)->setX(-341); }},
        {"faded", [](kite::Container& o) { o.getChildAt(0)->setAlpha(0.5); }},
        {"the overlay faded", [](kite::Container& o) { o.setAlpha(0.99); }},
        {"turned", [](kite::Container& o) { o.getChildAt(0)->setRotation(90); }},
        {"tinted",
         [](kite::Container& o) {
             std::dynamic_pointer_cast<kite::Image>(o.getChildAt(0))->setColor(0xFFEEDD);
         }},
        {"with a second image",
         [](kite::Container& o) { o.addChild(std::make_shared<kite::Image>(glossRegion())); }},
        {"with a quad",
         [](kite::Container& o) { o.addChild(std::make_shared<kite::Quad>(10, 10, 0xFFFFFF, 0xFFFFFF)); }},
        {"whose pixels are neither held nor on a GPU",
         [](kite::Container& o) {
             auto source =
                 std::make_shared<kite::TextureSource>(10, 10, [] { return std::shared_ptr<Bitmap>(); });
             std::dynamic_pointer_cast<kite::Image>(o.getChildAt(0))
                 ->setTexture(std::make_shared<kite::Texture>(source, kite::Rect{0, 0, 10, 10}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto overlay = overlayOver(square, glossRegion());
        c.change(*overlay);
        EXPECT_FALSE(CardGloss::of(*overlay, square));
    }
    // An image hidden draws nothing and is no obstacle.
    auto overlay = overlayOver(square, glossRegion());
    auto hidden = std::make_shared<kite::Quad>(10, 10, 0xFFFFFF, 0xFFFFFF);
    hidden->setVisible(false);
    overlay->addChild(hidden);
    EXPECT_TRUE(CardGloss::of(*overlay, square));
}

} // namespace
} // namespace velmi::test
