/*
 * Drives a carousel that shows an item and its neighbours, and checks which contents it creates
 * and releases and where they end up. The fixture's make builds the carousel on callbacks that
 * record creation and release in order, and on an action that counts finished tweens. A typical
 * test makes a move, checks the slots at once, lets the manual clock run past the move's duration
 * and then compares positions with the targets. Lists and counters belong to the fixture, so a
 * test with several cases or phases clears what it wants to count afresh.
 */
#include "views/SlideManager.h"

#include "platform/core/EventLoop.h"
#include "platform/display/Tween.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmi::test {
namespace {

// Geometry with distinct values everywhere, so that a wrong target shows: slot 0, 1, 2 and the exits.
constexpr double X0 = -100, X1 = 0, X2 = 100, Y0 = 10, Y1 = 20, Y2 = 30, S0 = 0.4, S1 = 1, S2 = 0.5;
// The exits lie outside the outer slots, at -200 and 200 against -100 and 100. They have a
// position but no scale, which is why a leaving content keeps the one it had.
constexpr int LX = -200, LY = 5, RX = 200, RY = 6;
constexpr double DURATION = 0.8;

class SlideManagerTest : public ::testing::Test {
public:
    void SetUp() override {
        loop = kite::EventLoop::useManualClock();
        // Running tweens are shared by the whole process, so one left over from an earlier test
        // would spoil the checks on Tweens::count.
        kite::Tweens::clear();
    }
    // A running tween can still carry an action that captures this fixture, so the tweens are
    // dropped before the fixture goes.
    void TearDown() override { kite::Tweens::clear(); }

    /// A carousel of `max` items starting at `index`; contents are containers named after their item.
    std::shared_ptr<SlideManager> make(int index, int max, bool withAction = true) {
        Vars options{{"xs", {X0, X1, X2}},
                     {"ys", {Y0, Y1, Y2}},
                     {"ss", {S0, S1, S2}},
                     {"lx", LX},
                     {"ly", LY},
                     {"rx", RX},
                     {"ry", RY},
                     {"index", index},
                     {"max", max},
                     {"duration", DURATION},
                     {"create",
                      [this](int i) -> std::shared_ptr<kite::DisplayObject> {
                          // The content is named after its item because the destroy callback
                          // receives the content alone and has to read the number back from the
                          // name.
                          auto c = std::make_shared<kite::Container>();
                          c->setName(std::to_string(i));
                          created.push_back(i);
                          alive.push_back(c);
                          contents[i] = c;
                          return c;
                      }},
                     {"destroy", [this](const std::shared_ptr<kite::DisplayObject>& c) {
                          destroyed.push_back(std::stoi(c->name()));
                          // A null parent at this moment shows that the content was taken off the
                          // carousel before the callback ran.
                          destroyedOnDisplay.push_back(c->parent() != nullptr);
                      }}};
        if (withAction)
            options.set("action", [this] { ++actions; });
        else
            options.set("action", nullptr);
        auto slide = std::make_shared<SlideManager>(options);
        slide->init();
        // init builds the first window through the create callback. Clearing here leaves only the
        // items made by later moves in the list.
        created.clear();
        return slide;
    }

    // Item numbers of the slots from left to right. These are numbers from 1 to max, not the
    // positions 0 to 2.
    static std::vector<int> slots(SlideManager& s) {
        std::vector<int> out;
        for (const auto& b : s.images())
            out.push_back(b.index);
        return out;
    }

    /// Where an item's content is: x, y and scale.
    std::vector<double> at(int item) const {
        // Throws for an item that was not created, so a wrong window fails the test instead of
        // reading a made-up place.
        auto c = contents.at(item);
        return {c->x(), c->y(), c->scaleX(), c->scaleY()};
    }

    // Counts the contents that something still owns. The strong pointers in contents count as
    // owners too, so a test must clear that map first.
    int liveContents() const {
        int n = 0;
        for (const auto& w : alive)
            n += !w.expired();
        return n;
    }

    std::shared_ptr<kite::EventLoop> loop;
    std::vector<int> created, destroyed;
    std::vector<bool> destroyedOnDisplay;
    // Weak, so that watching a content does not prolong its life.
    std::vector<std::weak_ptr<kite::DisplayObject>> alive;
    // Held by the test so that positions can be read after a content has left.
    std::map<int, std::shared_ptr<kite::DisplayObject>> contents;
    // Goes up once for each tween that completes, not once for each move.
    int actions = 0;
};

TEST_F(SlideManagerTest, FirstWindowHasNeighboursOnlyWhereTheyExistAndMovesNothing) {
    struct Case {
        int index, max;
        std::vector<int> slots;
    };
    // The first item has no left neighbour, the last has no right one, and a single item has
    // neither; in the middle all three slots are filled.
    for (const Case& c :
         {Case{1, 10, {1, 2}}, Case{10, 10, {9, 10}}, Case{5, 10, {4, 5, 6}}, Case{1, 1, {1}}}) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.max));
        // Forgets the contents of the previous case, so that at cannot answer with one of those.
        contents.clear();
        auto s = make(c.index, c.max);
        EXPECT_EQ(slots(*s), c.slots);
        EXPECT_EQ(s->current(), c.index);
        EXPECT_EQ(s->numChildren(), int(c.slots.size()));
        EXPECT_EQ(at(c.index), (std::vector<double>{X1, Y1, S1, S1}));
        if (c.index > 1) {
            EXPECT_EQ(at(c.index - 1), (std::vector<double>{X0, Y0, S0, S0}));
        }
        if (c.index < c.max) {
            EXPECT_EQ(at(c.index + 1), (std::vector<double>{X2, Y2, S2, S2}));
        }
        // The first window is put straight on its slots, so no tween starts and the action stays
        // silent however long the clock runs.
        EXPECT_EQ(kite::Tweens::count(), 0);
    }
    loop->advance(2000);
    EXPECT_EQ(actions, 0);
}

TEST_F(SlideManagerTest, NoMoveBeyondTheEnds) {
    struct Case {
        int index, max;
        bool forward;
    };
    // A single item is blocked in both directions; with ten, the last blocks next and the first
    // blocks prev.
    for (const Case& c : {Case{1, 1, true}, Case{1, 1, false}, Case{10, 10, true}, Case{1, 10, false}}) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.max) +
                     (c.forward ? " next" : " prev"));
        auto s = make(c.index, c.max);
        auto before = slots(*s);
        c.forward ? s->next() : s->prev();
        EXPECT_EQ(s->current(), c.index);
        EXPECT_EQ(slots(*s), before);
        EXPECT_TRUE(created.empty());
        EXPECT_TRUE(destroyed.empty());
        EXPECT_EQ(kite::Tweens::count(), 0);
        loop->advance(1000);
        EXPECT_EQ(actions, 0);
    }
}

TEST_F(SlideManagerTest, NextInTheMiddleBuildsOneReleasesOneAtOnceAndCallsTheActionPerTween) {
    auto s = make(5, 10);
    // The window 4, 5, 6 becomes 5, 6, 7: item 7 is made, item 4 leaves and the other two shift
    // one slot to the left.
    s->next();
    EXPECT_EQ(s->current(), 6);
    EXPECT_EQ(s->direct, 1);
    EXPECT_EQ(created, (std::vector<int>{7}));
    EXPECT_EQ(at(7), (std::vector<double>{RX, RY, S2, S2})); // made at the right exit
    // Item 4 is released at once, already off the carousel, while its tween runs on.
    EXPECT_EQ(destroyed, (std::vector<int>{4}));
    EXPECT_EQ(destroyedOnDisplay, (std::vector<bool>{false}));
    EXPECT_EQ(slots(*s), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(s->numChildren(), 3);
    EXPECT_EQ(s->getChildAt(2), contents[7]); // the new slot is drawn above the others

    // Item 6 travels from 100 to 0, so at 400 ms it should be near 100 - 100 × 0.75 = 25.
    loop->advance(DURATION * 1000 / 2);
    // Quadratic ease-out: three quarters of the way at half time.
    EXPECT_NEAR(contents[6]->x(), X2 + (X1 - X2) * 0.75, 2);
    EXPECT_EQ(actions, 0);
    // The extra 20 ms carry the clock safely past the end of the tweens.
    loop->advance(DURATION * 1000 / 2 + 20);
    // Four tweens finish: three for the items in the window and one for item 4, although that was
    // released when the move began.
    EXPECT_EQ(actions, 4);
    EXPECT_EQ(at(4), (std::vector<double>{LX, LY, S0, S0})); // an exit keeps the scale
    EXPECT_EQ(at(5), (std::vector<double>{X0, Y0, S0, S0}));
    EXPECT_EQ(at(6), (std::vector<double>{X1, Y1, S1, S1}));
    EXPECT_EQ(at(7), (std::vector<double>{X2, Y2, S2, S2}));
}

TEST_F(SlideManagerTest, PrevInTheMiddleMirrorsNext) {
    auto s = make(5, 10);
    s->prev();
    EXPECT_EQ(s->current(), 4);
    EXPECT_EQ(s->direct, -1);
    EXPECT_EQ(created, (std::vector<int>{3}));
    EXPECT_EQ(at(3), (std::vector<double>{LX, LY, S0, S0}));
    EXPECT_EQ(destroyed, (std::vector<int>{6}));
    EXPECT_EQ(slots(*s), (std::vector<int>{3, 4, 5}));
    // The new slot comes first in the list but last among the children: the list runs from left to
    // right, while the child order decides what is drawn on top.
    EXPECT_EQ(s->getChildAt(s->numChildren() - 1), contents[3]);
    loop->advance(1000);
    EXPECT_EQ(actions, 4);
    EXPECT_EQ(at(3), (std::vector<double>{X0, Y0, S0, S0}));
    EXPECT_EQ(at(4), (std::vector<double>{X1, Y1, S1, S1}));
    EXPECT_EQ(at(5), (std::vector<double>{X2, Y2, S2, S2}));
    EXPECT_EQ(at(6), (std::vector<double>{RX, RY, S2, S2}));
}

// Moves near the ends: which slots are made, released and where every item goes.
TEST_F(SlideManagerTest, MovesNearTheEnds) {
    struct Target {
        int item;
        // In the order that at returns: x, y, horizontal scale, vertical scale.
        std::vector<double> place;
    };
    struct Case {
        const char* name;
        int index, max;
        bool forward;
        std::vector<int> created, destroyed, slots;
        // Equals the number of tweens in the move, the one to an exit included. Going from 9 to 10
        // of 10, items 8, 9 and 10 move and nothing is made, which gives 3.
        int actions;
        std::vector<Target> targets;
    };
    const std::vector<double> s0{X0, Y0, S0, S0}, s1{X1, Y1, S1, S1}, s2{X2, Y2, S2, S2};
    const Case cases[] = {
        {"from 1 of 10", 1, 10, true, {3}, {}, {1, 2, 3}, 3, {{1, s0}, {2, s1}, {3, s2}}},
        {"from 10 of 10", 10, 10, false, {8}, {}, {8, 9, 10}, 3, {{8, s0}, {9, s1}, {10, s2}}},
        {"to the last", 9, 10, true, {}, {8}, {9, 10}, 3, {{8, {LX, LY, S0, S0}}, {9, s0}, {10, s1}}},
        {"to the first", 2, 10, false, {}, {3}, {1, 2}, 3, {{1, s1}, {2, s2}, {3, {RX, RY, S2, S2}}}},
        // Two items: the slot leaving the centre goes to an exit, keeps its scale and stays in the list.
        {"two items, next", 1, 2, true, {}, {}, {1, 2}, 2, {{1, {LX, LY, S1, S1}}, {2, s1}}},
        {"two items, prev", 2, 2, false, {}, {}, {1, 2}, 2, {{1, s1}, {2, {RX, RY, S1, S1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contents.clear();
        // make empties only the created list, so the releases and the action count of the previous
        // case are cleared by hand.
        destroyed.clear();
        actions = 0;
        auto s = make(c.index, c.max);
        c.forward ? s->next() : s->prev();
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(destroyed, c.destroyed);
        EXPECT_EQ(slots(*s), c.slots);
        loop->advance(1000);
        EXPECT_EQ(actions, c.actions);
        for (const Target& t : c.targets)
            EXPECT_EQ(at(t.item), t.place) << "item " << t.item;
    }
}

TEST_F(SlideManagerTest, TwoItemsGoBackAndForthThroughTheExits) {
    auto s = make(1, 2);
    s->next();
    loop->advance(1000);
    // Item 1 was kept in the list when it went to the exit, so coming back needs no new content.
    s->prev(); // item 1 comes back from the left exit to the centre with the centre's scale
    loop->advance(1000);
    EXPECT_EQ(at(1), (std::vector<double>{X1, Y1, S1, S1}));
    EXPECT_EQ(at(2), (std::vector<double>{RX, RY, S1, S1}));
    s->next();
    loop->advance(1000);
    EXPECT_EQ(at(2), (std::vector<double>{X1, Y1, S1, S1}));
    // Three moves with two tweens each; the same two contents serve all of them.
    EXPECT_EQ(actions, 6);
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(SlideManagerTest, ReplacingTheActionDuringAMoveKeepsTheOldOneForThatMove) {
    auto s = make(5, 10);
    int replaced = 0;
    s->next();
    // Halfway through the 800 ms move, so all of its tweens are still running when the action is
    // replaced.
    loop->advance(400);
    s->setAction([&] { ++replaced; });
    loop->advance(600);
    EXPECT_EQ(actions, 4);
    EXPECT_EQ(replaced, 0);
    // The next move picks up the new action, and its four tweens count there while the old counter
    // stays at 4.
    s->next();
    loop->advance(1000);
    EXPECT_EQ(actions, 4);
    EXPECT_EQ(replaced, 4);
    s->setAction(nullptr);
    s->prev();
    loop->advance(1000); // no action: the tweens complete quietly
    EXPECT_EQ(replaced, 4);
}

TEST_F(SlideManagerTest, QuickMovesTakeOverRunningTweensAndNeverKeepMoreThanThreeContents) {
    auto s = make(1, 32);
    // Twelve steps from item 1 reach 13, and the three steps back below end at 10. With 32 items
    // no end gets in the way.
    for (int i = 0; i < 12; ++i) {
        s->next();
        EXPECT_LE(s->numChildren(), 3);
        EXPECT_LE(int(s->images().size()), 3);
        loop->advance(100); // well inside the 0.8 s of each move
    }
    for (int i = 0; i < 3; ++i) {
        s->prev();
        EXPECT_EQ(s->numChildren(), 3);
        loop->advance(100);
    }
    EXPECT_EQ(s->current(), 10);
    // Time for the last move to finish, so that the contents can be compared with exact slots.
    loop->advance(1000);
    // Every move started from where the contents were and the last one put them on the slots.
    EXPECT_EQ(at(9), (std::vector<double>{X0, Y0, S0, S0}));
    EXPECT_EQ(at(10), (std::vector<double>{X1, Y1, S1, S1}));
    EXPECT_EQ(at(11), (std::vector<double>{X2, Y2, S2, S2}));
    // Contents that left are freed once their tweens end: only the window stays alive.
    contents.clear();
    EXPECT_EQ(liveContents(), 3);
    // Tweens that a later move took over must be gone as well, not just the ones that ran to their
    // end.
    EXPECT_EQ(kite::Tweens::count(), 0);
}

TEST_F(SlideManagerTest, DisposeReleasesRightToLeftAndLetsRunningTweensFinish) {
    auto s = make(5, 10);
    s->next();
    // The move has already released item 4; clearing leaves only what dispose releases.
    destroyed.clear();
    s->dispose();
    // The window after the move is 5, 6, 7 and is released from its right end.
    EXPECT_EQ(destroyed, (std::vector<int>{7, 6, 5}));
    EXPECT_TRUE(s->images().empty());
    EXPECT_EQ(s->numChildren(), 0);
    loop->advance(1000);
    EXPECT_EQ(actions, 4); // the owner's action must cope with late calls
}

TEST_F(SlideManagerTest, SlotsAreMadeAtWholeNumbersAndTweenToExactTargets) {
    // Fractions in the slots and exits tell a position cut to a whole number from an exact one.
    Vars options{
        {"xs", {-100.5, 0.75, 100.5}},
        {"ys", {7.5, 7.5, 7.5}},
        {"ss", {0.4, 1, 0.4}},
        {"lx", -200.9},
        {"ly", 0},
        {"rx", 200.9},
        {"ry", 0},
        {"index", 1},
        {"max", 3},
        {"duration", 0.5},
        {"create",
         [](int) -> std::shared_ptr<kite::DisplayObject> { return std::make_shared<kite::Container>(); }},
        {"destroy", nullptr},
        {"action", nullptr}};
    auto s = std::make_shared<SlideManager>(options);
    s->init();
    // Starting at the first of three items, the list has no left neighbour, so entry 0 is the
    // centre. The pointer stays with item 1 when it later moves to the left slot.
    auto centre = s->images()[0].content;
    // The fraction is cut off, not rounded: 0.75 becomes 0 and 7.5 becomes 7.
    EXPECT_EQ(centre->x(), 0);
    EXPECT_EQ(centre->y(), 7);
    EXPECT_EQ(centre->alpha(), 1);
    s->next();
    EXPECT_EQ(s->images()[2].content->x(), 200); // made at the whole right exit
    // 600 ms outlast the 0.5 s duration given above. After that the positions are the exact
    // targets, fractions included, because only the placing of a new slot cuts them.
    loop->advance(600);
    EXPECT_EQ(centre->x(), -100.5);
    EXPECT_EQ(s->images()[1].content->x(), 0.75);
    EXPECT_EQ(s->images()[1].content->y(), 7.5);
}

} // namespace
} // namespace velmi::test
