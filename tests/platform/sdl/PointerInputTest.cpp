/*
 * Sends mouse and finger events in window pixels to PointerInput and checks the touch steps, in
 * stage units, that reach its callback. Each test sets a viewport first, because positions are
 * mapped through it. At most one touch is down at a time, whether it comes from the mouse or a
 * finger, and a press outside the viewport starts none.
 */
#include "platform/sdl/PointerInput.h"
#include "platform/display/DisplayFramework.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kite;

namespace {

struct Step {
    TouchPhase phase;
    double x, y;
};

// Keeps the steps in the order they arrive. The callback holds a pointer to this object, so a
// Recorder must stay where it was built: a copy would still write into the first one's steps.
struct Recorder {
    std::vector<Step> steps;
    PointerInput input{[this](TouchPhase p, double x, double y) { steps.push_back({p, x, y}); }};
};

} // namespace

TEST(PointerInput, MapsWindowPixelsThroughTheViewportAndRejectsTheBars) {
    // A 1920 × 1080 stage on a 1920 × 1200 window: 60 px bars above and below.
    PointerInput p([](TouchPhase, double, double) {});
    p.setViewport(fitShowAll(1920, 1080, 1920, 1200), 1920, 1080);
    // The scale is 1 here, so only the bar is taken off: 600 - 60 = 540.
    auto mid = p.toStage(960, 600);
    ASSERT_TRUE(mid);
    EXPECT_DOUBLE_EQ(mid->x, 960);
    EXPECT_DOUBLE_EQ(mid->y, 540);
    auto top = p.toStage(0, 60);
    ASSERT_TRUE(top);
    EXPECT_DOUBLE_EQ(top->y, 0);
    // The viewport covers y from 60 up to but not including 1140: its first row gives stage 0, and
    // 1140 is already on the lower bar.
    EXPECT_FALSE(p.toStage(960, 59.5));
    EXPECT_FALSE(p.toStage(960, 1140));

    // A 4:3 stage scaled down into 1280 × 720: 960 px wide, 160 px bars left and right, scale 720/1536.
    p.setViewport(fitShowAll(2048, 1536, 1280, 720), 2048, 1536);
    // The last pixel inside the viewport, which spans x from 160 to 1120. 1119 - 160 = 959, and
    // 959 * 1536 / 720 is about 2045.87, just short of the stage width of 2048.
    auto corner = p.toStage(1119, 719);
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->x, 959 * 1536.0 / 720, 1e-9);
    EXPECT_NEAR(corner->y, 719 * 1536.0 / 720, 1e-9);
    EXPECT_FALSE(p.toStage(159, 300));
    EXPECT_FALSE(p.toStage(1120, 300));
}

TEST(PointerInput, MouseHoversThenTouchesWithTheLeftButton) {
    Recorder r;
    // The viewport is as large as the stage and starts 60 px down, so stage y is window y minus
    // 60: 160 becomes 100 and 170 becomes 110.
    r.input.setViewport({0, 60, 1920, 1080}, 1920, 1080);
    r.input.mouseMoved(100, 160);
    r.input.mouseDown(100, 160);
    r.input.mouseMoved(150, 160);
    r.input.mouseUp(150, 170);
    r.input.mouseMoved(10, 10); // over the bar, no touch: nothing
    ASSERT_EQ(r.steps.size(), 4u);
    EXPECT_EQ(r.steps[0].phase, TouchPhase::Hover);
    EXPECT_EQ(r.steps[1].phase, TouchPhase::Began);
    EXPECT_DOUBLE_EQ(r.steps[1].y, 100);
    EXPECT_EQ(r.steps[2].phase, TouchPhase::Moved);
    EXPECT_EQ(r.steps[3].phase, TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(r.steps[3].y, 110);
    EXPECT_FALSE(r.input.isDown());
}

TEST(PointerInput, APressOnTheBarsIsDroppedWithItsMovesAndRelease) {
    Recorder r;
    r.input.setViewport({0, 60, 1920, 1080}, 1920, 1080);
    r.input.mouseDown(500, 30);
    r.input.mouseMoved(500, 300); // only a hover: no touch began
    r.input.mouseUp(500, 300);
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.steps[0].phase, TouchPhase::Hover);
}

TEST(PointerInput, ATouchThatBeganOnTheStageFollowsOverTheBars) {
    Recorder r;
    r.input.setViewport({0, 60, 1920, 1080}, 1920, 1080);
    r.input.fingerDown(7, 500, 100);
    r.input.fingerMoved(7, 500, 20);
    r.input.fingerUp(7, 500, 10);
    ASSERT_EQ(r.steps.size(), 3u);
    // Positions of a running touch are not clamped to the stage: 20 - 60 = -40, and the release at
    // 10 gives -50.
    EXPECT_DOUBLE_EQ(r.steps[1].y, -40);
    EXPECT_EQ(r.steps[2].phase, TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(r.steps[2].y, -50);
}

TEST(PointerInput, OneTouchAtATime) {
    Recorder r;
    r.input.setViewport({0, 0, 100, 100}, 100, 100);
    // This finger owns the touch until it is released. What the second finger and the mouse do
    // before then leaves no step.
    r.input.fingerDown(1, 10, 10);
    r.input.fingerDown(2, 20, 20); // a second finger: ignored
    r.input.fingerMoved(2, 30, 30);
    r.input.mouseDown(40, 40);  // and the mouse while a finger is down
    r.input.mouseMoved(45, 45); // no hover during a touch either
    r.input.fingerUp(2, 30, 30);
    r.input.fingerUp(1, 12, 12);
    // Finger 2 was ignored while finger 1 was down, so it takes a new press to begin a touch.
    r.input.fingerDown(2, 50, 50); // free again
    ASSERT_EQ(r.steps.size(), 3u);
    EXPECT_EQ(r.steps[0].phase, TouchPhase::Began);
    EXPECT_EQ(r.steps[1].phase, TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(r.steps[1].x, 12);
    EXPECT_EQ(r.steps[2].phase, TouchPhase::Began);
    EXPECT_DOUBLE_EQ(r.steps[2].x, 50);
}

TEST(PointerInput, CancelEndsTheTouchWhereItLastWasAndDropsItsRelease) {
    Recorder r;
    r.input.setViewport({0, 0, 100, 100}, 100, 100);
    r.input.cancel(); // nothing down: no step
    r.input.mouseDown(10, 10);
    r.input.mouseMoved(30, 10);
    // A cancel brings no position of its own, so its step repeats the last one known, x = 30 from
    // the move.
    r.input.cancel();
    r.input.mouseUp(10, 10);
    // This move gives a hover, which shows that the cancel freed the pointer even though the
    // button's release was dropped.
    r.input.mouseMoved(20, 20);
    r.input.fingerDown(7, 40, 40);
    r.input.cancel();
    r.input.fingerUp(7, 40, 40);
    ASSERT_EQ(r.steps.size(), 6u);
    EXPECT_EQ(r.steps[0].phase, TouchPhase::Began);
    EXPECT_EQ(r.steps[1].phase, TouchPhase::Moved);
    EXPECT_EQ(r.steps[2].phase, TouchPhase::Cancelled);
    EXPECT_DOUBLE_EQ(r.steps[2].x, 30);
    EXPECT_EQ(r.steps[3].phase, TouchPhase::Hover);
    EXPECT_EQ(r.steps[4].phase, TouchPhase::Began);
    EXPECT_EQ(r.steps[5].phase, TouchPhase::Cancelled);
    // The finger did not move, so its last position is where it went down.
    EXPECT_DOUBLE_EQ(r.steps[5].x, 40);
}
