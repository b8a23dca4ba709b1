#include "platform/sdl/SdlRenderer.h"
#include "platform/assets/AssetManager.h"
#include "platform/assets/WorkerPool.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"
#include "platform/display/Container.h"
#include "platform/display/Filter.h"
#include "platform/display/Fonts.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/display/TextureUploader.h"
#include "platform/sdl/SdlRenderContext.h"
#include "platform/sdl/SdlTexture.h"
#include "platform/sdl/SdlVideo.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace kite;

namespace {

// A 320 × 180 stage in a 640 × 480 window: scale 2, bars of 60 px above and below.
constexpr int STAGE_W = 320, STAGE_H = 180, WIN_W = 640, WIN_H = 480;

struct Rgb {
    int r, g, b;
};

std::shared_ptr<Bitmap> bitmap(int w, int h, std::initializer_list<std::uint32_t> rgba) {
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    for (std::uint32_t c : rgba)
        for (int s : {24, 16, 8, 0})
            b->pixels.push_back(static_cast<std::uint8_t>(c >> s));
    return b;
}

std::string fontFile() {
    for (const char* f : {VELMI_SOURCE_DIR "/assets/fonts/FontYaHei.ttf",
                          "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"})
        if (std::filesystem::exists(f)) return f;
    return "";
}

class SdlRendererTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string error;
        SdlVideo::Settings s;
        s.headless = true;
        s.width = WIN_W;
        s.height = WIN_H;
        s.renderDriver = GetParam();
        video = SdlVideo::open(s, error);
        if (!video) GTEST_SKIP() << "no " << GetParam() << " renderer here: " << error;
        stage = std::make_shared<Stage>(STAGE_W, STAGE_H);
        overlay = std::make_shared<Container>();
        video->renderer()->setViewport(fitShowAll(STAGE_W, STAGE_H, WIN_W, WIN_H), STAGE_W, STAGE_H);
    }

    Bitmap drawn() {
        video->renderer()->draw(*stage, *overlay);
        auto pixels = video->renderer()->readPixels();
        EXPECT_TRUE(pixels);
        return pixels ? *pixels : Bitmap{};
    }
    // The colour at a stage point (window pixel 2x, 2y + 60).
    static Rgb at(const Bitmap& b, double x, double y) {
        int px = static_cast<int>(x * 2), py = static_cast<int>(y * 2 + 60);
        return window(b, px, py);
    }
    static Rgb window(const Bitmap& b, int px, int py) {
        if (px < 0 || py < 0 || px >= b.width || py >= b.height) return {-1, -1, -1};
        const std::uint8_t* p = &b.pixels[(static_cast<std::size_t>(py) * b.width + px) * 4];
        return {p[0], p[1], p[2]};
    }
    template <typename T> std::shared_ptr<T> add(std::shared_ptr<T> o, double x, double y) {
        o->setX(x);
        o->setY(y);
        stage->addChild(o);
        return o;
    }

    std::unique_ptr<SdlVideo> video;
    std::shared_ptr<Stage> stage;
    std::shared_ptr<Container> overlay;
};

#define EXPECT_RGB(c, R, G, B, tol)                                                                          \
    do {                                                                                                     \
        Rgb c_ = (c);                                                                                        \
        EXPECT_NEAR(c_.r, R, tol);                                                                           \
        EXPECT_NEAR(c_.g, G, tol);                                                                           \
        EXPECT_NEAR(c_.b, B, tol);                                                                           \
    } while (0)

} // namespace

TEST_P(SdlRendererTest, QuadsGradientsAlphaAndTheBars) {
    add(std::make_shared<Quad>(40, 20, 0xff0000), 0, 0);
    add(std::make_shared<Quad>(20, 100, 0x000000, 0xffffff), 50, 0);
    auto half = add(std::make_shared<Container>(), 0, 40);
    half->setAlpha(0.5);
    auto white = std::make_shared<Quad>(30, 30, 0xffffff);
    white->setAlpha(0.5);
    half->addChild(white);
    auto hidden = add(std::make_shared<Quad>(30, 30, 0x00ff00), 0, 100);
    hidden->setVisible(false);
    add(std::make_shared<Quad>(20, 20, 0xffffff), 300, -10); // half over the top bar
    auto top = std::make_shared<Quad>(10, 10, 0x0000ff);     // the overlay is drawn over the stage
    overlay->addChild(top);

    Bitmap b = drawn();
    EXPECT_RGB(at(b, 20, 10), 255, 0, 0, 0);
    EXPECT_RGB(at(b, 60, 2), 5, 5, 5, 8);
    EXPECT_RGB(at(b, 60, 50), 128, 128, 128, 8);
    EXPECT_RGB(at(b, 60, 98), 250, 250, 250, 8);
    EXPECT_RGB(at(b, 15, 55), 64, 64, 64, 3); // 0.5 × 0.5 white over black
    EXPECT_RGB(at(b, 15, 115), 0, 0, 0, 0);
    EXPECT_RGB(at(b, 5, 5), 0, 0, 255, 0);
    EXPECT_RGB(at(b, 310, 5), 255, 255, 255, 0);
    EXPECT_RGB(window(b, 620, 50), 0, 0, 0, 0); // the same quad's part over the bar is not drawn
    EXPECT_RGB(window(b, 320, 10), 0, 0, 0, 0);
    EXPECT_RGB(window(b, 320, 470), 0, 0, 0, 0);
}

TEST_P(SdlRendererTest, ImagesRegionsTrimFramesAndRotation) {
    // 2 × 2 pixels, drawn ten times as large without smoothing.
    auto four = add(std::make_shared<Image>(
                        Texture::fromBitmap(bitmap(2, 2, {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffffffff}))),
                    80, 0);
    four->setScale(10);
    four->setSmoothing(false);
    // The right half (cyan) of a yellow | cyan strip, trimmed: it sits at (3, 1) in an 8 × 4 frame.
    auto strip = Texture::fromBitmap(bitmap(
        4, 2,
        {0xffff00ff, 0xffff00ff, 0x00ffffff, 0x00ffffff, 0xffff00ff, 0xffff00ff, 0x00ffffff, 0x00ffffff}));
    auto trimmed =
        add(std::make_shared<Image>(Texture::fromRegion(strip, {2, 0, 2, 2}, Rect{-3, -1, 8, 4})), 120, 0);
    trimmed->setScale(5);
    trimmed->setSmoothing(false);
    // 40 × 10 turned a quarter clockwise about its top-left corner: it hangs down left of x = 200.
    auto bar = add(std::make_shared<Quad>(40, 10, 0x00ff00), 200, 10);
    bar->setRotation(90);
    // Pivot and scale: a 10 × 10 quad scaled 2 about its centre covers 5..25 around (215, 115).
    auto pivoted = add(std::make_shared<Quad>(10, 10, 0xff00ff), 215, 115);
    pivoted->setPivotX(5);
    pivoted->setPivotY(5);
    pivoted->setScale(2);

    Bitmap b = drawn();
    EXPECT_RGB(at(b, 85, 5), 255, 0, 0, 0);
    EXPECT_RGB(at(b, 95, 5), 0, 255, 0, 0);
    EXPECT_RGB(at(b, 85, 15), 0, 0, 255, 0);
    EXPECT_RGB(at(b, 95, 15), 255, 255, 255, 0);
    EXPECT_RGB(at(b, 140, 10), 0, 255, 255, 0);
    EXPECT_RGB(at(b, 125, 5), 0, 0, 0, 0);
    EXPECT_RGB(at(b, 195, 40), 0, 255, 0, 0);
    EXPECT_RGB(at(b, 220, 15), 0, 0, 0, 0);
    EXPECT_RGB(at(b, 206, 106), 255, 0, 255, 0);
    EXPECT_RGB(at(b, 224, 124), 255, 0, 255, 0);
    EXPECT_RGB(at(b, 227, 115), 0, 0, 0, 0);
}

TEST_P(SdlRendererTest, AStretchedSmoothRegionFillsItsWholeQuadWithoutItsNeighbours) {
    // A 2 x 2 white swatch in the middle of a 6 x 2 atlas between transparent texels, stretched over the
    // whole stage (a veil): its edges are white up to the stage's edges, not faded into the neighbours.
    auto atlas =
        Texture::fromBitmap(bitmap(6, 2,
                                   {0x00000000, 0x00000000, 0xffffffff, 0xffffffff, 0x00000000, 0x00000000,
                                    0x00000000, 0x00000000, 0xffffffff, 0xffffffff, 0x00000000, 0x00000000}));
    auto veil = add(std::make_shared<Image>(Texture::fromRegion(atlas, {2, 0, 2, 2})), 0, 0);
    veil->setWidth(STAGE_W);
    veil->setHeight(STAGE_H);
    ASSERT_TRUE(veil->smoothing());

    Bitmap b = drawn();
    for (int px : {0, 1, 320, 638, 639}) {
        SCOPED_TRACE(px);
        EXPECT_RGB(window(b, px, 240), 255, 255, 255, 2);
    }
    for (int py : {60, 61, 419}) {
        SCOPED_TRACE(py);
        EXPECT_RGB(window(b, 320, py), 255, 255, 255, 2);
    }
}

TEST_P(SdlRendererTest, TextIsDrawnInItsBoxAndShrunkToFitNeverCut) {
    std::string font = fontFile();
    if (font.empty()) GTEST_SKIP() << "no font";
    Fonts::registerFont("TestFont", font);
    auto hello = add(std::make_shared<TextField>(100, 30, "Hello", "TestFont", 20, 0xffffff), 0, 100);
    auto longText =
        add(std::make_shared<TextField>(40, 30, "WWWWWWWWWW", "TestFont", 20, 0xffffff), 150, 100);
    Bitmap b = drawn();

    auto inkIn = [&](double x0, double x1, double y0, double y1) {
        int n = 0;
        for (double y = y0; y < y1; y += 0.5)
            for (double x = x0; x < x1; x += 0.5)
                if (at(b, x, y).r > 128) ++n;
        return n;
    };
    EXPECT_GT(inkIn(0, 100, 100, 130), 20);
    EXPECT_EQ(inkIn(0, 150, 130, 180), 0);
    EXPECT_GT(inkIn(150, 190, 100, 130), 20);
    EXPECT_GT(inkIn(180, 190, 100, 130), 0);  // the text reaches the end of its box...
    EXPECT_EQ(inkIn(190.5, 260, 90, 140), 0); // ...and not beyond

    auto fitted = video->renderer()->text().render(*longText, 2);
    ASSERT_TRUE(fitted);
    EXPECT_LE(fitted->rect.width, 40);
    EXPECT_GT(fitted->rect.width, 32);

    // The rendering is cached until the field changes.
    auto first = video->renderer()->text().render(*hello, 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(video->renderer()->text().render(*hello, 2)->texture, first->texture);
    hello->setText("Hello!");
    auto changed = video->renderer()->text().render(*hello, 2);
    ASSERT_TRUE(changed);
    EXPECT_GT(changed->rect.width, first->rect.width);

    // Closing the fonts (a memory reclaim) keeps what was rendered; the next change opens one again.
    EXPECT_GT(video->renderer()->text().openFonts(), 0u);
    video->renderer()->text().closeFonts();
    EXPECT_EQ(video->renderer()->text().openFonts(), 0u);
    EXPECT_EQ(video->renderer()->text().render(*hello, 2)->texture, changed->texture);
    hello->setText("Hello");
    auto reopened = video->renderer()->text().render(*hello, 2);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->rect.width, first->rect.width);
    EXPECT_EQ(video->renderer()->text().openFonts(), 1u);
    Fonts::clear();
}

TEST_P(SdlRendererTest, GlowIsABrightWideHaloOpaqueNextToTheShapeAndFadingOut) {
    auto box = add(std::make_shared<Quad>(100, 100, 0x0000ff), 100, 40);
    box->setFilter(std::make_shared<GlowFilter>(0x8C419C, 2, 1, 0.8));
    Bitmap b = drawn();
    EXPECT_RGB(at(b, 150, 90), 0, 0, 255, 0); // the object itself, on top
    // The filter's colour at full brightness: (229, 106, 255).
    const Rgb near = at(b, 203, 90);
    EXPECT_RGB(near, 229, 106, 255, 12);
    // Across a straight edge, stage units beyond it: opaque, then fading out over about 50 units.
    struct Step {
        double beyond;
        int minRed, maxRed;
    };
    for (const Step& s : {Step{2, 215, 229}, Step{8, 200, 229}, Step{20, 110, 180}, Step{30, 40, 100},
                          Step{45, 0, 25}, Step{65, 0, 2}}) {
        for (const Rgb& c :
             {at(b, 200 + s.beyond, 90), at(b, 100 - s.beyond, 90), at(b, 150, 140 + s.beyond)}) {
            EXPECT_GE(c.r, s.minRed) << s.beyond;
            EXPECT_LE(c.r, s.maxRed) << s.beyond;
            EXPECT_NEAR(c.b, std::min(255.0, c.r * 255.0 / 229), 14) << s.beyond; // the same hue throughout
        }
    }
    // A fading object takes its halo with it, without building it again.
    box->setAlpha(0.5);
    b = drawn();
    EXPECT_NEAR(at(b, 203, 90).r, 229 / 2, 12);
    EXPECT_EQ(video->renderer()->glow().builds(), 1);
}

TEST_P(SdlRendererTest, GlowIsBuiltOncePerLookAndKeptWhileTheFocusIsElsewhere) {
    auto box = add(std::make_shared<Quad>(20, 20, 0x0000ff), 250, 120);
    auto other = add(std::make_shared<Quad>(20, 20, 0x00ff00), 50, 120);
    auto glow = std::make_shared<GlowFilter>(0x8C419C, 2, 1, 0.8);
    box->setFilter(glow);
    drawn();
    auto& halos = video->renderer()->glow();
    EXPECT_EQ(halos.builds(), 1);
    drawn();
    box->setX(240); // moved and turned: the same picture
    box->setRotation(30);
    drawn();
    EXPECT_EQ(halos.builds(), 1);

    // The focus moves to the other object and back: each halo was built once.
    box->setFilter(nullptr);
    other->setFilter(glow);
    drawn();
    other->setFilter(nullptr);
    box->setFilter(glow);
    drawn();
    other->setFilter(glow);
    box->setFilter(nullptr);
    drawn();
    EXPECT_EQ(halos.builds(), 2);

    // Inside an outline that stays, a new look is built once it holds (not while it keeps changing).
    box->setFilter(glow);
    for (std::uint32_t c : {0xff0000u, 0xff4000u, 0xff8000u}) {
        box->setColor(c);
        drawn();
    }
    EXPECT_EQ(halos.builds(), 2);
    drawn();
    EXPECT_EQ(halos.builds(), 3);
    box->setScale(1.5); // a new outline: at once
    drawn();
    EXPECT_EQ(halos.builds(), 4);
    box.reset(); // gone with its object
    stage->removeChildren();
    drawn();
    EXPECT_EQ(halos.cachedHalos(), 1);
    if (std::string(GetParam()) != "software") {
        EXPECT_TRUE(halos.buildsOnGpu()) << "no read-back on a GPU";
    }
}

TEST_P(SdlRendererTest, DroppingIdleHalosKeepsTheOneOnScreenAndBuildsTheOthersAgainAlike) {
    auto box = add(std::make_shared<Quad>(20, 20, 0x0000ff), 250, 120);
    auto other = add(std::make_shared<Quad>(20, 20, 0x00ff00), 50, 120);
    auto glow = std::make_shared<GlowFilter>(0x8C419C, 2, 1, 0.8);
    box->setFilter(glow);
    const Bitmap first = drawn();
    box->setFilter(nullptr);
    other->setFilter(glow);
    drawn();
    auto& halos = video->renderer()->glow();
    ASSERT_EQ(halos.cachedHalos(), 2);
    ASSERT_EQ(halos.builds(), 2);

    halos.dropIdle(); // box's halo was not drawn in the last frame; other's was
    EXPECT_EQ(halos.cachedHalos(), 1);
    drawn();
    EXPECT_EQ(halos.builds(), 2) << "the halo on screen stays";
    other->setFilter(nullptr);
    box->setFilter(glow);
    const Bitmap again = drawn();
    EXPECT_EQ(halos.builds(), 3);
    for (double x : {235.0, 245.0, 275.0, 290.0})
        EXPECT_RGB(at(again, x, 130), at(first, x, 130).r, at(first, x, 130).g, at(first, x, 130).b, 1);
}

TEST_P(SdlRendererTest, ScreenshotsAreWholeWindowPngs) {
    add(std::make_shared<Quad>(STAGE_W, STAGE_H, 0x336699), 0, 0);
    video->renderer()->draw(*stage, *overlay);
    auto file = std::filesystem::temp_directory_path() / (std::string("velmi-shot-") + GetParam() + ".png");
    std::string error;
    ASSERT_TRUE(video->renderer()->savePng(file.string(), error)) << error;
    SdlSurfacePtr png(IMG_Load(file.string().c_str()));
    std::filesystem::remove(file);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->w, WIN_W);
    EXPECT_EQ(png->h, WIN_H);
    SdlSurfacePtr rgba(SDL_ConvertSurfaceFormat(png.get(), SDL_PIXELFORMAT_RGBA32, 0));
    auto* px = static_cast<const std::uint8_t*>(rgba->pixels);
    auto pixel = [&](int x, int y) { return px + y * rgba->pitch + x * 4; };
    EXPECT_EQ(pixel(320, 240)[0], 0x33);
    EXPECT_EQ(pixel(320, 240)[1], 0x66);
    EXPECT_EQ(pixel(320, 240)[2], 0x99);
    EXPECT_EQ(pixel(320, 10)[2], 0);

    EXPECT_FALSE(video->renderer()->savePng("/nonexistent/dir/shot.png", error));
    EXPECT_FALSE(error.empty());

    // Asked for, a screenshot is taken of the next frame before it is presented, and written behind it.
    int captured = 0;
    std::vector<std::string> failures;
    SdlRenderer::ScreenshotCallbacks callbacks;
    callbacks.captured = [&] { ++captured; };
    callbacks.failed = [&](const std::string& e) { failures.push_back(e); };
    auto pending =
        std::filesystem::temp_directory_path() / (std::string("velmi-pending-") + GetParam() + ".png");
    video->renderer()->requestScreenshot(pending.string(), callbacks);
    EXPECT_TRUE(video->renderer()->hasPendingScreenshot());
    video->renderer()->render(*stage, *overlay);
    EXPECT_EQ(captured, 1);
    video->renderer()->finishScreenshots();
    EXPECT_TRUE(failures.empty());
    SdlSurfacePtr written(IMG_Load(pending.string().c_str()));
    std::filesystem::remove(pending);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->w, WIN_W);

    // A file that cannot be opened fails at once, before the frame is shown.
    video->renderer()->requestScreenshot("/nonexistent/dir/later.png", callbacks);
    video->renderer()->render(*stage, *overlay);
    EXPECT_EQ(captured, 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("/nonexistent/dir/later.png"), std::string::npos) << failures[0];
    EXPECT_EQ(video->renderer()->presentedFrames(), 2);
}

TEST_P(SdlRendererTest, TexturesMayOutliveTheirRenderer) {
    auto texture = Texture::fromBitmap(bitmap(1, 1, {0xffffffff}));
    add(std::make_shared<Image>(texture), 0, 0);
    video->renderer()->setRetainFrames(false); // no kept frame's texture beside the image's
    drawn();
    ASSERT_NE(texture->source()->gpu(), nullptr);
    EXPECT_EQ(video->context()->liveTextures(), 1);
    video.reset(); // the SDL texture goes with the renderer; the source keeps a dead handle
    auto* gpu = dynamic_cast<SdlTexture*>(texture->source()->gpu());
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->sdl(), nullptr);
    texture.reset();
    stage.reset(); // destroying the handle now touches nothing freed
}

TEST_P(SdlRendererTest, ABitmapLargerThanTheRendererTakesIsRefusedWithATrace) {
    int limit = video->context()->maxTextureSize();
    if (limit <= 0) GTEST_SKIP() << GetParam() << " has no texture size limit";
    std::vector<std::string> traces;
    setTraceSink([&](std::string_view line) { traces.emplace_back(line); });
    auto big = std::make_shared<Bitmap>();
    big->width = limit + 1;
    big->height = 1;
    big->pixels.assign(static_cast<std::size_t>(big->width) * 4, 255);
    add(std::make_shared<Image>(Texture::fromBitmap(big)), 0, 0);
    Bitmap b = drawn();
    drawn(); // refused once, not tried again
    setTraceSink(nullptr);
    EXPECT_RGB(at(b, 10, 0), 0, 0, 0, 0);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("larger than the renderer's"), std::string::npos) << traces[0];
}

TEST_P(SdlRendererTest, PicturesGoToTheGpuWhenTheirPixelsArriveNotAtTheirFirstDraw) {
    auto loop = EventLoop::useManualClock();
    AssetManager assets;
    assets.enqueue(VELMI_FIXTURES "/assets/pictures/red.png");
    bool loaded = false;
    assets.loadQueue([&](double ratio) { loaded = ratio == 1; });
    ASSERT_TRUE(loop->runUntil([&] { return loaded; }));
    auto red = assets.getTexture("red");
    ASSERT_NE(red, nullptr);
    EXPECT_NE(red->source()->gpu(), nullptr);
    EXPECT_EQ(red->source()->bitmap(), nullptr); // the decoded copy is gone before anything was drawn
    EXPECT_EQ(assets.pixelBytes(), 2u * 2 * 4);
    add(std::make_shared<Image>(red), 0, 0);
    EXPECT_RGB(at(drawn(), 0.5, 0.5), 255, 0, 0, 1);

    // Pixels decoded ahead of need for an on-demand source (a splash, a deck's picture) go up too.
    int decodes = 0;
    auto green = std::make_shared<TextureSource>(1, 1, [&] {
        ++decodes;
        return bitmap(1, 1, {0x00ff00ff});
    });
    green->setBitmap(bitmap(1, 1, {0x00ff00ff}));
    EXPECT_NE(green->gpu(), nullptr);
    EXPECT_EQ(green->bitmap(), nullptr);
    add(std::make_shared<Image>(std::make_shared<Texture>(green, Rect{0, 0, 1, 1})), 10, 0);
    EXPECT_RGB(at(drawn(), 10.5, 0.5), 0, 255, 0, 1);
    EXPECT_EQ(decodes, 0);

    // Without a renderer the pixels wait for their first draw.
    video.reset();
    EXPECT_EQ(TextureUploader::current(), nullptr);
    auto blue = std::make_shared<TextureSource>(1, 1, [] { return bitmap(1, 1, {0x0000ffff}); });
    blue->setBitmap(bitmap(1, 1, {0x0000ffff}));
    EXPECT_NE(blue->bitmap(), nullptr);
    EXPECT_EQ(blue->gpu(), nullptr);
    WorkerPool::shared().waitIdle();
}

TEST_P(SdlRendererTest, OpaquePicturesAreHeldInSixteenBitsOnGlWithinALevelOfTheirColours) {
    const bool gl = std::string(GetParam()) != "software";
    // Colours between RGB565's levels, one picture opaque, the other with one pixel not quite.
    auto opaque = Texture::fromBitmap(bitmap(2, 1, {0x7f3fc1ff, 0x0a80f5ff}));
    auto translucent = Texture::fromBitmap(bitmap(2, 1, {0x7f3fc1ff, 0x0a80f5fe}));
    for (auto& [texture, y] : {std::pair{opaque, 0.0}, std::pair{translucent, 20.0}}) {
        auto image = add(std::make_shared<Image>(texture), 0, y);
        image->setScaleX(10);
        image->setScaleY(10);
        image->setSmoothing(false);
    }
    Bitmap b = drawn();
    auto* compact = dynamic_cast<SdlTexture*>(opaque->source()->gpu());
    auto* full = dynamic_cast<SdlTexture*>(translucent->source()->gpu());
    ASSERT_TRUE(compact && full);
    EXPECT_EQ(compact->rgb565(), gl);
    EXPECT_FALSE(full->rgb565());
    // 127, 63, 193 and 10, 128, 245 to one of the two levels around them (32 of red and blue, 64 of
    // green): none of 127, 63 and 193 is a level of its own.
    const Rgb first = at(b, 5, 5);
    if (gl) {
        EXPECT_RGB(first, 127, 63, 193, 8);
        EXPECT_NEAR(first.g, 63, 4);
        EXPECT_TRUE(first.r != 127 && first.g != 63 && first.b != 193);
        EXPECT_RGB(at(b, 15, 5), 10, 128, 245, 8);
    } else {
        EXPECT_RGB(first, 127, 63, 193, 0);
        EXPECT_RGB(at(b, 15, 5), 10, 128, 245, 0);
    }
    EXPECT_RGB(at(b, 5, 25), 127, 63, 193, 0);
    EXPECT_RGB(at(b, 15, 25), 10, 128, 244, 1); // alpha 254 of 255 over black

    // Dithered: a flat 127 comes out as a mix of the levels around it, 127 on average (a gradient shows
    // no contour), not as the one nearest level everywhere.
    if (gl) {
        auto flat = bitmap(4, 4, {});
        for (int i = 0; i < 16; ++i)
            flat->pixels.insert(flat->pixels.end(), {127, 63, 193, 255});
        auto image = add(std::make_shared<Image>(Texture::fromBitmap(flat)), 200, 100);
        image->setSmoothing(false);
        const Bitmap d = drawn();
        double red = 0, blue = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                red += at(d, 200.5 + x, 100.5 + y).r / 16.0;
                blue += at(d, 200.5 + x, 100.5 + y).b / 16.0;
            }
        EXPECT_NEAR(red, 127, 1);
        EXPECT_NEAR(blue, 193, 1);
    }

    // Switched off, as for comparisons, the opaque one is held as it came.
    video->context()->setCompactOpaque(false);
    auto again = Texture::fromBitmap(bitmap(1, 1, {0x7f3fc1ff}));
    add(std::make_shared<Image>(again), 100, 0);
    EXPECT_RGB(at(drawn(), 100.5, 0.5), 127, 63, 193, 0);
    EXPECT_FALSE(dynamic_cast<SdlTexture*>(again->source()->gpu())->rgb565());
}

// A picture decoded on demand that covers no pixel of the viewport (beside the screen, or grown from
// nothing) is not decoded for a frame; once it is in view it is.
TEST_P(SdlRendererTest, PicturesOutOfViewAreNeitherDecodedNorUploadedForAFrame) {
    int decodes = 0;
    auto source = std::make_shared<TextureSource>(2, 2, [&] {
        ++decodes;
        return bitmap(2, 2, {0x00ff00ff, 0x00ff00ff, 0x00ff00ff, 0x00ff00ff});
    });
    auto picture = add(std::make_shared<Image>(std::make_shared<Texture>(source, Rect{0, 0, 2, 2})), 0, 0);
    const struct {
        double x, y, scale;
    } away[] = {{STAGE_W + 10, 50, 1}, {-3, 50, 1}, {50, -2, 1}, {50, 50, 0}};
    for (const auto& a : away) {
        picture->setX(a.x);
        picture->setY(a.y);
        picture->setScaleX(a.scale);
        picture->setScaleY(a.scale);
        drawn();
        EXPECT_EQ(decodes, 0) << a.x << ", " << a.y << " at scale " << a.scale;
        EXPECT_EQ(source->gpu(), nullptr);
    }
    picture->setX(STAGE_W - 1); // half in view
    picture->setY(50);
    picture->setScaleX(1);
    picture->setScaleY(1);
    EXPECT_RGB(at(drawn(), STAGE_W - 0.5, 51), 0, 255, 0, 1);
    EXPECT_EQ(decodes, 1);
}

TEST_P(SdlRendererTest, AFrameDrawsAgainOnlyWhereItsContentChanged) {
    add(std::make_shared<Quad>(STAGE_W, STAGE_H, 0x202020), 0, 0);
    auto group = add(std::make_shared<Container>(), 100, 50);
    auto inner = std::make_shared<Quad>(30, 10, 0xff0000);
    inner->setX(10);
    inner->setY(20);
    group->addChild(inner);
    auto clip = add(std::make_shared<Container>(), 20, 20);
    clip->addChild(std::make_shared<Quad>(20, 20, 0x00ff00));
    auto& renderer = *video->renderer();
    drawn();
    const SDL_Rect viewport{0, 60, WIN_W, 360};
    ASSERT_EQ(renderer.lastDamage().size(), 1u);
    EXPECT_TRUE(SDL_RectEquals(&renderer.lastDamage()[0], &viewport));

    // Nothing changed: nothing is drawn again, and the picture stays.
    Bitmap same = drawn();
    EXPECT_TRUE(renderer.lastDamage().empty());
    EXPECT_RGB(at(same, 115, 75), 255, 0, 0, 0);
    EXPECT_RGB(at(same, 25, 25), 0, 255, 0, 0);

    // A change inside one object: exactly its bounds (stage 110,70 30 x 10 is window 220,200 60 x 20).
    inner->setColor(0x0000ff);
    Bitmap changed = drawn();
    ASSERT_EQ(renderer.lastDamage().size(), 1u);
    const SDL_Rect innerBounds{220, 200, 60, 20};
    EXPECT_TRUE(SDL_RectEquals(&renderer.lastDamage()[0], &innerBounds));
    EXPECT_RGB(at(changed, 115, 75), 0, 0, 255, 0);
    EXPECT_RGB(at(changed, 25, 25), 0, 255, 0, 0);
    EXPECT_RGB(at(changed, 150, 100), 32, 32, 32, 0);

    // A moving clip: where it was and where it is, and the old place shows what is under it.
    clip->setX(200);
    Bitmap moved = drawn();
    std::vector<SDL_Rect> rects = renderer.lastDamage();
    std::sort(rects.begin(), rects.end(), [](const SDL_Rect& a, const SDL_Rect& b) { return a.x < b.x; });
    ASSERT_EQ(rects.size(), 2u);
    const SDL_Rect before{40, 100, 40, 40}, after{400, 100, 40, 40};
    EXPECT_TRUE(SDL_RectEquals(&rects[0], &before));
    EXPECT_TRUE(SDL_RectEquals(&rects[1], &after));
    EXPECT_RGB(at(moved, 25, 25), 32, 32, 32, 0);
    EXPECT_RGB(at(moved, 205, 25), 0, 255, 0, 0);
    EXPECT_RGB(at(moved, 115, 75), 0, 0, 255, 0);

    // Drawn in another order: what covers what may differ anywhere, so all of it.
    stage->addChild(group);
    drawn();
    ASSERT_EQ(renderer.lastDamage().size(), 1u);
    EXPECT_TRUE(SDL_RectEquals(&renderer.lastDamage()[0], &viewport));
}

TEST_P(SdlRendererTest, WhatAnOpaqueRectangleCoversIsLeftOut) {
    auto under = add(std::make_shared<Quad>(10, 10, 0xff0000), 10, 10);
    // Opaque, drawn ten times as large: window 40,80 to 240,280 (stage 20 .. 120, 10 .. 110).
    auto cover = add(std::make_shared<Image>(
                         Texture::fromBitmap(bitmap(2, 2, {0xffffffff, 0x00ff00ff, 0x0000ffff, 0xffffffff}))),
                     0, 0);
    cover->setSmoothing(false);
    cover->setScale(50);
    auto& renderer = *video->renderer();
    drawn();
    under->setColor(0x00ff00);
    Bitmap b = drawn();
    ASSERT_EQ(renderer.lastDamage().size(), 1u);
    EXPECT_RGB(at(b, 15, 15), 255, 255, 255, 0);
    // Only the cover is drawn in the damaged rect (window 20,80 20 x 20): no clear, no quad under it.
    const auto& area = renderer.lastFrameArea();
    const double copy = area.calls.size() > 1 && area.calls.back() == area.window ? area.window : 0;
    EXPECT_DOUBLE_EQ(area.shaded - copy, 20.0 * 20.0);

    // Faded, it hides nothing.
    cover->setAlpha(0.5);
    b = drawn();
    EXPECT_RGB(at(b, 15, 15), 128, 255, 128, 3);
}

TEST_P(SdlRendererTest, ABoxOverAnUnchangedFrameDrawsOnlyItselfAndLooksAsIfAllWereDrawn) {
    add(std::make_shared<Quad>(STAGE_W, STAGE_H, 0x3366cc), 0, 0);
    auto item = add(std::make_shared<Quad>(40, 40, 0xffcc00), 30, 30);
    auto& renderer = *video->renderer();
    drawn();
    // A translucent dim over everything and a panel whose inside is opaque, its 8-pixel rim transparent.
    const int side = 32;
    auto panelPixels = std::make_shared<Bitmap>();
    panelPixels->width = panelPixels->height = side;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool rim = x < 8 || y < 8 || x >= side - 8 || y >= side - 8;
            panelPixels->pixels.insert(panelPixels->pixels.end(),
                                       {200, 40, 40, static_cast<std::uint8_t>(rim ? 0 : 255)});
        }
    auto dim = add(std::make_shared<Quad>(STAGE_W, STAGE_H, 0x000000), 0, 0);
    dim->setAlpha(0.5);
    auto panel = add(std::make_shared<Image>(Texture::fromBitmap(panelPixels)), 20, 20);
    panel->setSmoothing(false);
    panel->setScale(4); // stage 20 .. 148: its inside 52 .. 116, window 104 .. 232
    const Bitmap kept = drawn();
    const auto& area = renderer.lastFrameArea();
    const double copy = area.calls.size() > 1 && area.calls.back() == area.window ? area.window : 0;
    // The dim once over the stage but not under the panel's inside (a texel in from its edge), and the
    // panel: nothing under them again. The software renderer does not cut rects along opaque parts.
    const double stage = 640.0 * 360, inside = 112.0 * 112, panelArea = 256.0 * 256;
    const bool software = std::string(GetParam()) == "software";
    EXPECT_DOUBLE_EQ(area.shaded - copy, stage - (software ? 0 : inside) + panelArea);

    // The same picture drawn whole.
    renderer.setRetainFrames(false);
    const Bitmap whole = drawn();
    ASSERT_EQ(kept.pixels.size(), whole.pixels.size());
    int worst = 0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < kept.pixels.size(); ++i)
        if (std::abs(kept.pixels[i] - whole.pixels[i]) > worst) {
            worst = std::abs(kept.pixels[i] - whole.pixels[i]);
            where = i / 4;
        }
    EXPECT_EQ(worst, 0) << "at window pixel " << where % WIN_W << ", " << where / WIN_W << ": "
                        << int(kept.pixels[where * 4]) << "," << int(kept.pixels[where * 4 + 1]) << ","
                        << int(kept.pixels[where * 4 + 2]) << " against " << int(whole.pixels[where * 4])
                        << "," << int(whole.pixels[where * 4 + 1]) << "," << int(whole.pixels[where * 4 + 2]);
    EXPECT_RGB(at(whole, 35, 35), 128, 102, 0, 1); // the item under the dim
    EXPECT_RGB(at(whole, 80, 80), 200, 40, 40, 0); // the panel's inside
    (void)item;
}

TEST_P(SdlRendererTest, AVeilOverTheWholePictureIsDrawnWithItWithinOneOf255) {
    // A picture of every red and blue level under a stretched one-colour swatch, at several alphas.
    auto picture = std::make_shared<Bitmap>();
    picture->width = 256;
    picture->height = 2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x)
            picture->pixels.insert(picture->pixels.end(), {static_cast<std::uint8_t>(x), 90,
                                                           static_cast<std::uint8_t>(255 - x), 255});
    auto sky = add(std::make_shared<Image>(Texture::fromBitmap(picture)), 0, 0);
    sky->setSmoothing(false);
    sky->setScaleX(STAGE_W / 256.0);
    sky->setScaleY(STAGE_H / 2.0);
    const std::uint8_t veilColour[4] = {255, 247, 227, 153};
    auto swatch = std::make_shared<Bitmap>();
    swatch->width = swatch->height = 8;
    for (int i = 0; i < 64; ++i)
        swatch->pixels.insert(swatch->pixels.end(), veilColour, veilColour + 4);
    auto veil = add(std::make_shared<Image>(Texture::fromBitmap(swatch)), 0, 0);
    veil->setScaleX(STAGE_W / 8.0);
    veil->setScaleY(STAGE_H / 8.0);
    auto& renderer = *video->renderer();
    renderer.setRetainFrames(false);
    for (double alpha : {1.0, 0.73, 0.41, 0.1}) {
        veil->setAlpha(alpha);
        renderer.setFoldVeils(false);
        const Bitmap apart = drawn();
        renderer.setFoldVeils(true);
        const Bitmap folded = drawn();
        int worst = 0;
        for (std::size_t i = 0; i < folded.pixels.size(); ++i)
            worst = std::max(worst, std::abs(folded.pixels[i] - apart.pixels[i]));
        EXPECT_LE(worst, 1) << "alpha " << alpha;
        EXPECT_RGB(at(folded, 160, 90), 128 * 0.4 + 255 * 0.6, 90 * 0.4 + 247 * 0.6, 127 * 0.4 + 227 * 0.6,
                   alpha == 1.0 ? 2 : 255);
        // On renderers that blend so, the veil costs no pass of its own: the stage once, the bars filled.
        if (std::string(GetParam()) != "software") {
            EXPECT_DOUBLE_EQ(renderer.lastFrameArea().shaded, 640.0 * 360 + 2 * 640.0 * 60)
                << "alpha " << alpha;
        }
    }
    EXPECT_RGB(window(drawn(), 0, 20), 0, 0, 0, 0); // the bars stay black
}

INSTANTIATE_TEST_SUITE_P(Drivers, SdlRendererTest, ::testing::Values("software", "opengl", "opengles2"),
                         [](const auto& info) { return std::string(info.param); });

TEST(SdlGlowRenderer, BoxBlurSpreadsAndKeepsTheSum) {
    std::vector<std::uint8_t> plane(21 * 21, 0);
    plane[10 * 21 + 10] = 225;
    SdlGlowRenderer::boxBlur(plane, 21, 21, 1);
    EXPECT_EQ(plane[10 * 21 + 10], 25);
    EXPECT_EQ(plane[9 * 21 + 9], 25);
    EXPECT_EQ(plane[8 * 21 + 10], 0);
    int sum = 0;
    for (auto v : plane)
        sum += v;
    EXPECT_EQ(sum, 225);
    // At the edges, what falls outside counts as empty (in both directions).
    std::vector<std::uint8_t> edge(5, 0);
    edge[0] = 90;
    SdlGlowRenderer::boxBlur(edge, 5, 1, 1);
    EXPECT_EQ(edge[0], 10);
    EXPECT_EQ(edge[1], 10);
    EXPECT_EQ(edge[2], 0);
}
