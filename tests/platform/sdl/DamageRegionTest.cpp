#include "platform/sdl/DamageRegion.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kite;

namespace {

const SDL_Rect AREA{0, 0, 400, 300};

DrawList::QuadKey quad(std::uint64_t hash, float x, float y, float w, float h, bool opaque = false) {
    return {hash, {x, y, w, h}, opaque ? SDL_FRect{x, y, w, h} : SDL_FRect{0, 0, 0, 0}, std::nullopt};
}

bool same(const SDL_Rect& a, const SDL_Rect& b) {
    return SDL_RectEquals(&a, &b);
}

long area(const std::vector<SDL_Rect>& rects) {
    long sum = 0;
    for (const SDL_Rect& r : rects)
        sum += static_cast<long>(r.w) * r.h;
    return sum;
}

} // namespace

TEST(DamageRegion, QuadsLaidOnTopAreDrawnAloneOverWhatStays) {
    const std::vector<DrawList::QuadKey> menu{quad(1, 0, 0, 400, 300, true), quad(2, 50, 50, 100, 100)};
    // A box over the unchanged menu: a dim over everything and a panel.
    std::vector<DrawList::QuadKey> boxed = menu;
    boxed.push_back(quad(3, 0, 0, 400, 300));
    boxed.push_back(quad(4, 100, 100, 200, 100));
    auto plan = DamageRegion::plan(menu, boxed, AREA);
    EXPECT_TRUE(plan.redraw.empty());
    EXPECT_EQ(plan.from, 2u);
    ASSERT_EQ(plan.over.size(), 1u);
    EXPECT_TRUE(same(plan.over[0], AREA));

    // The box goes: everything under it is drawn again.
    plan = DamageRegion::plan(boxed, menu, AREA);
    ASSERT_EQ(plan.redraw.size(), 1u);
    EXPECT_TRUE(same(plan.redraw[0], AREA));
    EXPECT_TRUE(plan.over.empty());

    // A quad that comes in under one that stays: drawn again with everything there.
    std::vector<DrawList::QuadKey> under{menu[0], quad(5, 300, 0, 50, 50), menu[1]};
    plan = DamageRegion::plan(menu, under, AREA);
    ASSERT_EQ(plan.redraw.size(), 1u);
    EXPECT_TRUE(same(plan.redraw[0], SDL_Rect{300, 0, 50, 50}));
    EXPECT_TRUE(plan.over.empty());
}

TEST(DamageRegion, ATopQuadThatMovesRedrawsWhereItWasAndIsDrawnAloneWhereItIs) {
    const std::vector<DrawList::QuadKey> before{quad(1, 0, 0, 400, 300, true), quad(2, 10, 10, 40, 40)};
    const std::vector<DrawList::QuadKey> after{before[0], quad(3, 30, 10, 40, 40)};
    const auto plan = DamageRegion::plan(before, after, AREA);
    ASSERT_EQ(plan.redraw.size(), 1u);
    EXPECT_TRUE(same(plan.redraw[0], SDL_Rect{10, 10, 40, 40}));
    EXPECT_EQ(plan.from, 1u);
    // Where it is now, less what is drawn again anyway: the two never overlap.
    ASSERT_EQ(plan.over.size(), 1u);
    EXPECT_TRUE(same(plan.over[0], SDL_Rect{50, 10, 20, 40}));
    // The rects of both together are its old and new bounds.
    const auto all = DamageRegion::between(before, after, AREA);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(same(all[0], SDL_Rect{10, 10, 60, 40}));
}

TEST(DamageRegion, ManyRectsMergeByTheLeastAreaAddedNotIntoOneBox) {
    std::vector<DrawList::QuadKey> before, after;
    // Nine small changes: eight along the top, one in the far corner.
    for (int i = 0; i < 8; ++i) {
        before.push_back(quad(100 + i, static_cast<float>(i * 40), 0, 10, 10));
        after.push_back(quad(200 + i, static_cast<float>(i * 40), 0, 10, 10));
    }
    before.push_back(quad(300, 390, 290, 10, 10));
    after.push_back(quad(301, 390, 290, 10, 10));
    const auto rects = DamageRegion::between(before, after, AREA);
    EXPECT_EQ(rects.size(), DamageRegion::MAX_RECTS);
    EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [](const SDL_Rect& r) {
        return same(r, SDL_Rect{390, 290, 10, 10});
    }));
    EXPECT_LT(area(rects), 400 * 20);
}

TEST(DamageRegion, ARectIsCutAlongAnOpaquePartAndWhatItCoversIsLeftOut) {
    // A background, a quad partly under an opaque panel's inside, the panel, a button on the panel.
    DrawList::QuadKey panel = quad(3, 100, 50, 200, 200);
    panel.cover = {110.5f, 60.5f, 180, 180}; // its rounded corners are not opaque
    const std::vector<DrawList::QuadKey> quads{quad(1, 0, 0, 400, 300, true), quad(2, 50, 50, 100, 100),
                                               panel, quad(4, 150, 100, 20, 20)};
    const auto pieces = DamageRegion::splitByCovers(quads, 0, AREA);
    EXPECT_EQ(area(pieces), 400L * 300); // the pieces tile the rect
    const SDL_Rect inside{111, 61, 179, 179};
    ASSERT_TRUE(
        std::any_of(pieces.begin(), pieces.end(), [&](const SDL_Rect& r) { return same(r, inside); }));
    bool covered = false;
    auto hidden = DamageRegion::hiddenIn(quads, inside, covered);
    EXPECT_TRUE(covered);
    EXPECT_EQ(hidden, (std::vector<bool>{true, true, false, false}));
    // Left of the panel, the quad under it shows, and the background covers the piece.
    hidden = DamageRegion::hiddenIn(quads, SDL_Rect{0, 61, 111, 179}, covered);
    EXPECT_TRUE(covered);
    EXPECT_EQ(hidden, (std::vector<bool>{false, false, false, true}));
    // Drawing only the quads from the panel on: the background is no cover there.
    hidden = DamageRegion::hiddenIn(quads, SDL_Rect{0, 61, 111, 179}, covered, 2);
    EXPECT_FALSE(covered);
    EXPECT_EQ(hidden, (std::vector<bool>{true, true, false, true}));
}
