/*
 * Parses small atlas descriptions against blank pages of chosen size and scale, and checks the
 * regions, frames and names that come out. Only the page's dimensions matter, so its pixels are
 * never drawn. The refusal tests expect a null atlas and, where they look at it, an error text
 * that names the cause. Several tests share one description of two regions, whose edges decide
 * which page sizes pass.
 */
#include "platform/assets/TextureAtlas.h"

#include <gtest/gtest.h>

using namespace kite;

namespace {

// A scale of 2 means two page pixels to one stage unit; the width and height given here are always
// pixels.
std::shared_ptr<Texture> page(int width, int height, double scale = 1) {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.resize(std::size_t(width) * height * 4);
    return Texture::fromBitmap(bitmap, scale);
}

// btnYes has no frame and ends at 200, 80. btnNo is a trimmed picture: its 100 x 60 pixels sit 2
// from the left and 3 from the top of a 104 x 66 frame, which leaves the same margins right and
// below (2 + 100 + 2, 3 + 60 + 3).
const char* TWO_REGIONS = R"(<?xml version="1.0" encoding="utf-8"?>
<TextureAtlas imagePath="main_0.png">
    <SubTexture name="btnYes" x="0" y="0" width="200" height="80"/>
    <SubTexture name="btnNo" x="200" y="10" width="100" height="60"
                frameX="-2" frameY="-3" frameWidth="104" frameHeight="66"/>
</TextureAtlas>)";

TEST(TextureAtlas, ReadsRegionsAndFrames) {
    std::string error;
    auto atlas = TextureAtlas::parse(TWO_REGIONS, page(512, 256), &error);
    ASSERT_TRUE(atlas) << error;
    EXPECT_EQ(atlas->imagePath(), "main_0.png");
    // Names come sorted, not in the order of the description, where btnYes is first.
    EXPECT_EQ(atlas->getNames(), (std::vector<std::string>{"btnNo", "btnYes"}));
    EXPECT_EQ(atlas->getNames("btnY"), (std::vector<std::string>{"btnYes"}));
    EXPECT_EQ(atlas->getTexture("missing"), nullptr);

    auto yes = atlas->getTexture("btnYes");
    ASSERT_TRUE(yes);
    // The region shares the page's source instead of holding pixels of its own.
    EXPECT_EQ(yes->source(), atlas->texture()->source());
    EXPECT_FALSE(yes->frame());
    EXPECT_DOUBLE_EQ(yes->width(), 200);

    auto no = atlas->getTexture("btnNo");
    // An assertion, because the lines below dereference the frame.
    ASSERT_TRUE(no && no->frame());
    EXPECT_DOUBLE_EQ(no->region().x, 200);
    EXPECT_DOUBLE_EQ(no->region().y, 10);
    EXPECT_DOUBLE_EQ(no->region().width, 100);
    EXPECT_DOUBLE_EQ(no->frame()->x, -2);
    EXPECT_DOUBLE_EQ(no->frame()->y, -3);
    EXPECT_DOUBLE_EQ(no->width(), 104); // the frame's size is the logical size
    EXPECT_DOUBLE_EQ(no->height(), 66);
}

// The scale divides the logical size but not the region: the frame's 104 pixels become 104 / 2 =
// 52, while x stays at 200.
TEST(TextureAtlas, ScaledPageKeepsPixelRegions) {
    auto atlas = TextureAtlas::parse(TWO_REGIONS, page(512, 256, 2));
    ASSERT_TRUE(atlas);
    auto no = atlas->getTexture("btnNo");
    EXPECT_DOUBLE_EQ(no->region().x, 200); // still the pixels the description names
    EXPECT_DOUBLE_EQ(no->width(), 52);     // in stage units
}

TEST(TextureAtlas, RefusesBrokenDescriptions) {
    struct Case {
        const char* what;
        std::string xml;
        const char* message; // part of the error text
    };
    const Case cases[] = {
        {"rotated",
         R"(<TextureAtlas imagePath="p.png"><SubTexture name="r" x="0" y="0" width="4" height="4" rotated="true"/></TextureAtlas>)",
         "rotated"},
        {"other root", "<font/>", "TextureAtlas"},
        {"not XML", "<TextureAtlas", "not XML"},
        {"no name", R"(<TextureAtlas><SubTexture x="0" y="0" width="4" height="4"/></TextureAtlas>)", "name"},
        {"bad size",
         R"(<TextureAtlas><SubTexture name="a" x="0" y="0" width="wide" height="4"/></TextureAtlas>)",
         "size"},
    };
    // The 8 x 8 page has room for a 4 x 4 region, so a refusal comes from the fault in the text
    // and not from the page's size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(TextureAtlas::parse(c.xml, page(8, 8), &error), nullptr);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // rotated="false" is an ordinary region
    EXPECT_TRUE(TextureAtlas::parse(
        R"(<TextureAtlas><SubTexture name="r" x="0" y="0" width="4" height="4" rotated="false"/></TextureAtlas>)",
        page(8, 8)));
}

TEST(TextureAtlas, RefusesRegionsOutsideTheirPage) {
    std::string error;
    // btnNo ends at x 300 and y 70: a page of 300 x 80 holds both regions, one pixel less in either
    // direction does not.
    EXPECT_TRUE(TextureAtlas::parse(TWO_REGIONS, page(300, 80), &error)) << error;
    // Edges are compared in pixels. In stage units this page is only 150 x 40 and would hold
    // neither region whole.
    EXPECT_TRUE(TextureAtlas::parse(TWO_REGIONS, page(300, 80, 2), &error)) << error;
    for (auto [width, height] : {std::pair{299, 80}, std::pair{300, 79}, std::pair{16, 16}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        EXPECT_EQ(TextureAtlas::parse(TWO_REGIONS, page(width, height), &error), nullptr);
        // At 299 wide btnYes still fits, so btnNo is the one named. At 79 high btnYes already
        // fails, and on 16 x 16, where both fall outside, the first in the description is
        // reported.
        EXPECT_NE(error.find(width == 299 ? "\"btnNo\"" : "\"btnYes\""), std::string::npos) << error;
        EXPECT_NE(error.find("outside its page \"main_0.png\""), std::string::npos) << error;
    }
    // A size far past any picture is refused and named as it was written (no integer can hold it).
    EXPECT_EQ(TextureAtlas::parse(R"(<TextureAtlas imagePath="p.png"><SubTexture name="tall" x="0" y="0" )"
                                  R"(width="4" height="1e300"/></TextureAtlas>)",
                                  page(8, 8), &error),
              nullptr);
    EXPECT_NE(error.find("\"tall\" (0, 0, 4 x 1e+300)"), std::string::npos) << error;
}

// The limit is 2048 pixels a side, itself allowed. A page of 2049 x 16 is also too low for the
// regions, yet the error must name the limit, so the page's size is reported ahead of them. A null
// page gives a null atlas too.
TEST(TextureAtlas, RefusesPagesLargerThanTheMaximum) {
    std::string error;
    EXPECT_TRUE(TextureAtlas::parse(TWO_REGIONS, page(2048, 2048)));
    EXPECT_EQ(TextureAtlas::parse(TWO_REGIONS, page(2049, 16), &error), nullptr);
    EXPECT_NE(error.find("2048"), std::string::npos) << error;
    EXPECT_EQ(TextureAtlas::parse(TWO_REGIONS, nullptr, &error), nullptr);
}

} // namespace
