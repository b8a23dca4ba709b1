/*
 * Drives TVManager's focus ring over plain containers and checks what can be seen from outside:
 * the touches the handlers get, the filter that marks the highlight, the scale and the index.
 * Objects are pushed first, then show() lights the current one, and next(), prev() or setIndex()
 * move the light. Gaining the focus reaches a handler as a hover touch and losing it as a
 * stationary one, so a touch log is enough to follow a move.
 */
#include "views/TVManager.h"

#include "platform/display/Container.h"
#include "views/TVButtonEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmi;
using kite::TouchPhase;

namespace {

// A ring of n plain objects whose handlers log "i:phase" for every touch they receive.
struct Ring {
    TVManager tvm;
    std::vector<std::shared_ptr<kite::DisplayObject>> objects;
    std::vector<std::string> log;

    // The handlers capture `this`, so a Ring has to stay where it was built; the handlers in a
    // copy would still write to the first one's log. The objects are also kept in a vector here,
    // which lets a test look at one after the ring has dropped it.
    explicit Ring(int n, bool loop = false) {
        tvm.setLoop(loop);
        for (int i = 0; i < n; ++i) {
            auto obj = std::make_shared<kite::Container>();
            obj->setName("obj" + std::to_string(i));
            objects.push_back(obj);
            tvm.push(obj, [this, i](kite::TouchEvent& e) {
                for (const auto& t : e.touches())
                    log.push_back(std::to_string(i) + ":" + kite::toString(t.phase));
            });
        }
    }
    // The filter stands for the highlight. The index is not checked, so it must lie in 0..n-1.
    bool lit(int i) const { return objects[i]->hasFilter(); }
    // Hands the log over and leaves it empty, so each expectation sees just the touches since the
    // last take().
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

} // namespace

TEST(TVManager, MovesWithoutWrapping) {
    Ring r(3);
    r.tvm.show();
    EXPECT_EQ(r.take(), (std::vector<std::string>{"0:hover"}));
    r.tvm.next();
    r.tvm.next();
    EXPECT_TRUE(r.lit(2));
    EXPECT_FALSE(r.lit(0));
    // Throws away the touches of the two moves 0 -> 1 -> 2, which leaves the next expectation with
    // those of the step past the end alone.
    r.take();
    r.tvm.next(); // at the end: off and on again, focus stays
    EXPECT_EQ(r.take(), (std::vector<std::string>{"2:stationary", "2:hover"}));
    EXPECT_EQ(r.tvm.index(), 2);
    r.tvm.prev();
    r.tvm.prev();
    EXPECT_TRUE(r.lit(0));
    r.take();
    r.tvm.prev(); // at the start: the request is -1, the current index: nothing at all
    EXPECT_TRUE(r.take().empty());
    EXPECT_EQ(r.tvm.index(), 0);
}

// In loop mode the index starts at n instead of 0: with three objects show() leaves 3, and 3 % 3 =
// 0 lights the first. That leaves room for prev() to go to 2, the last object, without a negative
// index.
TEST(TVManager, LoopModeWraps) {
    Ring r(3, true);
    r.tvm.show();
    EXPECT_EQ(r.tvm.index(), 3);
    EXPECT_TRUE(r.lit(0));
    r.tvm.prev();
    EXPECT_TRUE(r.lit(2));
    EXPECT_FALSE(r.lit(0));
    r.tvm.next();
    EXPECT_TRUE(r.lit(0));
    EXPECT_EQ(r.tvm.index(), 3);
    r.tvm.next();
    r.tvm.next();
    r.tvm.next();
    EXPECT_EQ(r.tvm.index(), 6); // grows past n; only the remainder designates
    EXPECT_EQ(r.tvm.current(), r.objects[0]);
}

TEST(TVManager, IndexSetterClamps) {
    struct Case {
        int from, to, expectIndex;
    } cases[] = {{0, 20, 13}, {5, -5, 0}, {13, 13, 13}, {3, 7, 7}};
    for (const auto& c : cases) {
        // A fresh ring for each case, so no highlight is carried over from the one before.
        Ring r(14);
        r.tvm.setIndex(c.from);
        r.tvm.setIndex(c.to);
        EXPECT_EQ(r.tvm.index(), c.expectIndex) << c.from << "->" << c.to;
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(r.lit(i), i == c.expectIndex) << i;
    }
}

TEST(TVManager, LoopModeNegativeIndexDesignatesNothing) {
    Ring r(3, true);
    // Loop mode does not clamp to 0 here, so callers of current() must be ready for null. A later
    // valid index brings the ring back: 1 % 3 = 1.
    r.tvm.setIndex(-2);
    EXPECT_EQ(r.tvm.current(), nullptr);
    r.tvm.next(); // asks for -1, the current index: still nothing
    EXPECT_EQ(r.tvm.current(), nullptr);
    r.tvm.setIndex(1);
    EXPECT_EQ(r.tvm.current(), r.objects[1]);
}

TEST(TVManager, ClickSendsBeganAndEndedAtOriginAndKeepsHighlight) {
    TVManager tvm;
    auto obj = std::make_shared<kite::Container>();
    struct Seen {
        // Copies of the touches and owning pointers are kept, so they can be checked after the
        // handler has returned.
        std::vector<kite::Touch> touches;
        std::shared_ptr<kite::DisplayObject> target, currentTarget;
    };
    std::vector<Seen> seen;
    tvm.push(obj, [&](kite::TouchEvent& e) { seen.push_back({e.touches(), e.target(), e.currentTarget()}); });
    tvm.show();
    tvm.click();
    // Guards seen[1] below. The click arrives as one event with two touches, not as two events.
    ASSERT_EQ(seen.size(), 2u); // hover, then the click
    const Seen& click = seen[1];
    ASSERT_EQ(click.touches.size(), 2u);
    const struct {
        int id;
        TouchPhase phase;
    } expected[] = {{1, TouchPhase::Began}, {3, TouchPhase::Ended}};
    for (std::size_t i = 0; i < 2; ++i) {
        const kite::Touch& t = click.touches[i];
        EXPECT_EQ(t.id, expected[i].id) << i;
        EXPECT_EQ(t.phase, expected[i].phase) << i;
        EXPECT_EQ(t.target, obj) << i;
        EXPECT_EQ(t.globalX, 0) << i;
        EXPECT_EQ(t.globalY, 0) << i;
    }
    EXPECT_EQ(click.target, obj);
    EXPECT_EQ(click.currentTarget, obj);
    EXPECT_TRUE(obj->hasFilter());
}

TEST(TVManager, ScaleIsRecordedAtEveryHighlight) {
    TVManager tvm;
    auto a = std::make_shared<kite::Container>();
    auto b = std::make_shared<kite::Container>();
    a->setScale(0.5);
    // The factor multiplies the object's own scale: 0.5 * 1.2 = 0.6, and leaving it gives 0.5
    // back.
    tvm.push(
        a, [](kite::TouchEvent&) {}, 1.2);
    tvm.push(b, [](kite::TouchEvent&) {});
    tvm.show();
    EXPECT_DOUBLE_EQ(a->scaleX(), 0.6);
    EXPECT_DOUBLE_EQ(a->scaleY(), 0.6);
    tvm.next();
    EXPECT_DOUBLE_EQ(a->scaleX(), 0.5);
    EXPECT_FALSE(a->hasFilter());

    // Changed while not highlighted: the new base, enlarged and restored from there.
    a->setScaleX(0.8);
    // The two axes now differ, so each must be recorded and restored by itself: 0.8 * 1.2 = 0.96
    // and 0.25 * 1.2 = 0.3.
    a->setScaleY(0.25);
    tvm.prev();
    EXPECT_DOUBLE_EQ(a->scaleX(), 0.96);
    EXPECT_DOUBLE_EQ(a->scaleY(), 0.3);
    a->setScale(3); // changed while highlighted: undone when the highlight goes
    tvm.next();
    EXPECT_DOUBLE_EQ(a->scaleX(), 0.8);
    EXPECT_DOUBLE_EQ(a->scaleY(), 0.25);
}

TEST(TVManager, PreFilteredObjectIsNeverHighlightedButLosesItsFilter) {
    TVManager tvm;
    auto a = std::make_shared<kite::Container>();
    auto b = std::make_shared<kite::Container>();
    std::vector<std::string> log;
    // A filter that is already there counts as a highlight, so show() sends no hover and leaves
    // the scale alone. Losing the focus still runs in full: the stationary touch is sent, the
    // filter goes and the scale returns to the 1 it had at the push.
    a->setFilter(std::make_shared<kite::GlowFilter>());
    tvm.push(a, [&](kite::TouchEvent& e) { log.push_back(kite::toString(e.touches()[0].phase)); });
    tvm.push(b, [](kite::TouchEvent&) {});
    a->setScale(2); // changed after the push: restored to the pushed value when the focus leaves
    tvm.show();
    EXPECT_TRUE(log.empty());
    EXPECT_DOUBLE_EQ(a->scaleX(), 2);
    tvm.next();
    EXPECT_EQ(log, (std::vector<std::string>{"stationary"}));
    EXPECT_FALSE(a->hasFilter());
    EXPECT_DOUBLE_EQ(a->scaleX(), 1);
}

TEST(TVManager, RemoveKeepsIndexAndDoesNotHighlight) {
    Ring r(3);
    r.tvm.setIndex(1);
    // Object 2 slides into position 1, so the unchanged index now means another object. Nothing
    // lights it until show() is called.
    r.tvm.remove(r.objects[1].get());
    EXPECT_EQ(r.tvm.index(), 1);
    EXPECT_EQ(r.tvm.current(), r.objects[2]);
    EXPECT_FALSE(r.lit(2));
    EXPECT_TRUE(r.lit(1)); // the removed object keeps its highlight
    r.tvm.show();
    EXPECT_TRUE(r.lit(2));
}

TEST(TVManager, EmptyRingDoesNothing) {
    TVManager tvm;
    tvm.show();
    tvm.next();
    tvm.prev();
    tvm.click();
    // Stepping must not move the index of an empty ring, or objects pushed later would start from
    // a wrong place.
    EXPECT_EQ(tvm.current(), nullptr);
    EXPECT_EQ(tvm.index(), 0);
}

TEST(TVButtonEvent, FlagsGiveTouchesInOrder) {
    auto obj = std::make_shared<kite::Container>();
    // The fourth flag is off, so no stationary touch is made and the other three keep their order.
    // The ids go with the phases: hover has 2, between the 1 and 3 that a click sends.
    auto e = TVButtonEvent::createEvent(obj, true, true, true, false);
    ASSERT_EQ(e->touches().size(), 3u);
    EXPECT_EQ(e->touches()[0].phase, TouchPhase::Began);
    EXPECT_EQ(e->touches()[1].phase, TouchPhase::Hover);
    EXPECT_EQ(e->touches()[1].id, 2);
    EXPECT_EQ(e->touches()[2].phase, TouchPhase::Ended);
    EXPECT_TRUE(e->bubbles());
    // A handler on a container finds the touch of a child inside it.
    auto parent = std::make_shared<kite::Container>();
    // The child is attached after the event was made, so getTouch() has to follow the parents at
    // the time of the call.
    parent->addChild(obj);
    EXPECT_NE(e->getTouch(parent.get(), TouchPhase::Ended), nullptr);
    EXPECT_EQ(e->getTouch(parent.get(), TouchPhase::Stationary), nullptr);
}
