#include "platform/sdl/DamageHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace kite;

namespace {

const SDL_Rect AREA{0, 0, 400, 300};

DamageRegion::Plan redraw(std::vector<SDL_Rect> rects) {
    return {std::move(rects), {}, 0};
}

// Whether every pixel of `inner` lies in one of `rects` (the rects a frame draws may be merged further).
bool covers(const std::vector<SDL_Rect>& rects, const SDL_Rect& inner) {
    for (int y = inner.y; y < inner.y + inner.h; ++y)
        for (int x = inner.x; x < inner.x + inner.w; ++x) {
            const SDL_Point p{x, y};
            bool in = false;
            for (const SDL_Rect& r : rects)
                in = in || SDL_PointInRect(&p, &r);
            if (!in) return false;
        }
    return true;
}

long area(const std::vector<SDL_Rect>& rects) {
    long sum = 0;
    for (const SDL_Rect& r : rects)
        sum += static_cast<long>(r.w) * r.h;
    return sum;
}

// Four frames presented in a row, each changing one rect of its own.
const SDL_Rect CHANGED[4] = {{0, 0, 10, 10}, {100, 0, 10, 10}, {200, 0, 10, 10}, {300, 0, 10, 10}};

DamageHistory fourFrames() {
    DamageHistory history;
    for (const SDL_Rect& r : CHANGED) {
        history.drawn(redraw({r}), AREA);
        history.presented();
    }
    return history;
}

} // namespace

// A buffer `age` frames old holds the frame presented `age` presents ago: the new frame draws its own
// change and those of the age - 1 frames presented after that one, and nothing older; a buffer of unknown
// or too great an age is drawn whole.
TEST(DamageHistory, ABufferDrawsTheChangesOfTheFramesPresentedSinceItsOwn) {
    const DamageHistory history = fourFrames();
    const SDL_Rect now{50, 200, 20, 20};
    const DamageRegion::Plan diff = redraw({now});
    struct Case {
        int age;
        int newest; // how many of CHANGED, newest first, the frame must draw again; -1: whole
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 3}, Case{5, 4}, Case{0, -1}, Case{6, -1},
                         Case{-1, -1}}) {
        SCOPED_TRACE("age " + std::to_string(c.age));
        const DamageRegion::Plan plan = history.planFor(diff, c.age, AREA);
        if (c.newest < 0) {
            ASSERT_EQ(plan.redraw.size(), 1u);
            EXPECT_TRUE(SDL_RectEquals(&plan.redraw[0], &AREA));
            EXPECT_FALSE(history.since(c.age, AREA).has_value());
            continue;
        }
        EXPECT_TRUE(covers(plan.redraw, now));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(covers(plan.redraw, CHANGED[i]), i >= 4 - c.newest) << "frame " << i;
        const long expected = 20L * 20 + 100L * c.newest; // each needed rect drawn once, nothing else
        EXPECT_EQ(area(plan.redraw), expected);
    }
}

// What a buffer that holds the last frame needs is the plan itself, the quads laid on top over the kept
// pixels included; an older buffer does not hold what lies under them, so everything is drawn again there.
TEST(DamageHistory, QuadsLaidOnTopAreDrawnAloneOnlyOverTheLastFrame) {
    const DamageHistory history = fourFrames();
    const DamageRegion::Plan diff{{SDL_Rect{0, 100, 10, 10}}, {SDL_Rect{100, 100, 50, 50}}, 3};
    const DamageRegion::Plan kept = history.planFor(diff, 1, AREA);
    EXPECT_EQ(kept.redraw.size(), 1u);
    ASSERT_EQ(kept.over.size(), 1u);
    EXPECT_EQ(kept.from, 3u);

    const DamageRegion::Plan older = history.planFor(diff, 2, AREA);
    EXPECT_TRUE(older.over.empty());
    EXPECT_TRUE(covers(older.redraw, diff.over[0]));
    EXPECT_TRUE(covers(older.redraw, diff.redraw[0]));
    EXPECT_TRUE(covers(older.redraw, CHANGED[3]));
}

// Frames drawn without a present (a read-back) count with the next present, so that the buffer's age,
// which only presents change, still finds everything; a frame presented without drawing changed nothing.
TEST(DamageHistory, DrawsWithoutAPresentCountWithTheNextOne) {
    DamageHistory history = fourFrames();
    const SDL_Rect first{0, 250, 10, 10}, second{390, 250, 10, 10};
    history.drawn(redraw({first}), AREA);
    // Drawn again into the same buffer before its present: the first draw's change is there too for
    // an older buffer, since that buffer only had the first draw's frame over the part it drew.
    auto plan = history.planFor(redraw({second}), 2, AREA);
    EXPECT_TRUE(covers(plan.redraw, first));
    EXPECT_TRUE(covers(plan.redraw, CHANGED[3]));
    history.drawn(redraw({second}), AREA);
    history.presented();
    history.presented(); // nothing drawn in between

    plan = history.planFor(redraw({}), 3, AREA);
    EXPECT_TRUE(covers(plan.redraw, first));
    EXPECT_TRUE(covers(plan.redraw, second));
    EXPECT_FALSE(covers(plan.redraw, CHANGED[3]));
    plan = history.planFor(redraw({}), 4, AREA);
    EXPECT_TRUE(covers(plan.redraw, CHANGED[3]));
}

// After the history is forgotten (a new size, lost buffers) only a buffer of the last frame is trusted;
// rects are clipped to the area and never more than MAX_RECTS.
TEST(DamageHistory, ForgottenFramesAndManyRects) {
    DamageHistory history = fourFrames();
    history.clear();
    EXPECT_FALSE(history.since(2, AREA).has_value());
    EXPECT_TRUE(history.since(1, AREA).has_value());

    std::vector<SDL_Rect> scattered;
    for (int i = 0; i < 20; ++i)
        scattered.push_back({i * 20, (i % 2) * 200, 5, 5});
    scattered.push_back({390, 290, 50, 50}); // half outside
    history.drawn(redraw(scattered), AREA);
    history.presented();
    const auto since = history.since(2, AREA);
    ASSERT_TRUE(since.has_value());
    EXPECT_LE(since->size(), DamageRegion::MAX_RECTS);
    for (const SDL_Rect& r : scattered) {
        SDL_Rect in;
        ASSERT_TRUE(SDL_IntersectRect(&r, &AREA, &in));
        EXPECT_TRUE(covers(*since, in));
    }
    for (const SDL_Rect& r : *since) {
        SDL_Rect in;
        SDL_IntersectRect(&r, &AREA, &in);
        EXPECT_TRUE(SDL_RectEquals(&in, &r));
    }
}

// A chain of back buffers (1 to 4, swapped in turn, as drivers do, and now and then one lost: age 0)
// drawn frame after frame with only what planFor() asks: every buffer presented holds the whole frame.
TEST(DamageHistory, EveryBufferOfASwapChainShowsTheWholeFrame) {
    constexpr int W = 40, H = 30;
    const SDL_Rect area{0, 0, W, H};
    using Pixels = std::array<int, W * H>;
    auto fill = [](Pixels& p, const SDL_Rect& r, const Pixels& from) {
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                p[static_cast<std::size_t>(y * W + x)] = from[static_cast<std::size_t>(y * W + x)];
    };
    std::mt19937 rng(7);
    for (int chain = 1; chain <= 4; ++chain) {
        SCOPED_TRACE("buffers " + std::to_string(chain));
        DamageHistory history;
        std::vector<Pixels> buffers(static_cast<std::size_t>(chain));
        std::vector<int> drawnAt(static_cast<std::size_t>(chain), -1); // the present each last showed
        Pixels truth{};
        for (int frame = 0; frame < 60; ++frame) {
            // This frame's changes against the last: one to three rects, sometimes none.
            DamageRegion::Plan diff;
            for (int n = static_cast<int>(rng() % 4); n > 0; --n) {
                SDL_Rect r{static_cast<int>(rng() % W), static_cast<int>(rng() % H),
                           1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 9)};
                r.w = std::min(r.w, W - r.x);
                r.h = std::min(r.h, H - r.y);
                for (int y = r.y; y < r.y + r.h; ++y)
                    for (int x = r.x; x < r.x + r.w; ++x)
                        truth[static_cast<std::size_t>(y * W + x)] = frame * 7 + x + y;
                diff.redraw.push_back(r);
            }
            const std::size_t b = static_cast<std::size_t>(frame % chain);
            if (rng() % 17 == 0) drawnAt[b] = -1; // the driver gave a new buffer
            const int age = drawnAt[b] < 0 ? 0 : frame - drawnAt[b];
            for (const SDL_Rect& r : history.planFor(diff, age, area).redraw)
                fill(buffers[b], r, truth);
            history.drawn(diff, area);
            ASSERT_EQ(buffers[b], truth) << "frame " << frame << ", age " << age;
            history.presented();
            drawnAt[b] = frame;
        }
    }
}
