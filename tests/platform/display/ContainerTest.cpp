/*
 * Checks how Container keeps its child list, which tree events objects get as they move on and off
 * a Stage, and how disposal, bounds and broadcasts work through a subtree. The trees are built
 * from named containers, and a small logger turns their events into strings, so one comparison
 * covers both which events came and in what order. Several tests change the tree from inside a
 * listener, where the rule is that an object is not told about a state it has already left.
 */
#include "platform/display/Container.h"
#include "platform/display/Quad.h"
#include "platform/display/Stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kite;

namespace {

std::shared_ptr<Container> box(const std::string& name) {
    auto c = std::make_shared<Container>();
    c->setName(name);
    return c;
}

/// Logs "name:type" for the tree events of every object it watches.
struct TreeLog {
    std::vector<std::string> lines;
    // Watch an object after building the part of the tree whose events are of no interest, since
    // only later events are logged. The listeners point back at this log, so it must stay in place
    // while events can still arrive.
    void watch(const std::shared_ptr<DisplayObject>& obj) {
        for (const auto* type : {&EventType::ADDED, &EventType::REMOVED, &EventType::ADDED_TO_STAGE,
                                 &EventType::REMOVED_FROM_STAGE}) {
            // A raw pointer, because a shared one held by the object's own listener would form a
            // cycle and keep the object alive for good.
            DisplayObject* raw = obj.get();
            obj->addEventListener(*type,
                                  [this, raw](Event& e) { lines.push_back(raw->name() + ":" + e.type()); });
        }
    }
    // Hands over the lines and leaves the log empty, so each expectation covers only what happened
    // since the previous one.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

TEST(ContainerTest, SubtreeEnteringAndLeavingTheStage) {
    auto stage = std::make_shared<Stage>(100, 100);
    auto parent = box("parent"), child = box("child"), leaf = box("leaf");
    child->addChild(leaf);
    parent->addChild(child);
    TreeLog log;
    log.watch(parent);
    log.watch(child);
    log.watch(leaf);

    auto offStage = box("off");
    offStage->addChild(parent);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"parent:added"})) << "no stage events off the stage";
    EXPECT_FALSE(leaf->isOnStage());

    // The old parent lets go before the new one takes hold, then the stage events run from the top
    // down. The child and leaf get no added event because their own parents did not change.
    stage->addChild(parent); // moves it
    EXPECT_EQ(offStage->numChildren(), 0);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"parent:removed", "parent:added", "parent:addedToStage",
                                                    "child:addedToStage", "leaf:addedToStage"}));
    EXPECT_EQ(leaf->stage(), stage.get());

    child->removeFromParent();
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"child:removed", "child:removedFromStage", "leaf:removedFromStage"}));
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_FALSE(leaf->isOnStage());
}

TEST(ContainerTest, StageEventsAlternateWhenListenersChangeTheTree) {
    auto stage = std::make_shared<Stage>(100, 100);
    auto parent = box("parent"), a = box("a"), b = box("b");
    parent->addChild(a);
    parent->addChild(b);
    TreeLog log;
    log.watch(a);
    log.watch(b);
    // Entering the stage, a takes its sibling b off before b is told.
    a->addEventListener(EventType::ADDED_TO_STAGE, [&](Event&) { parent->removeChild(b); });
    // The logger was attached to a before the removing listener, so a's line comes first. Then b
    // gets its removal but neither stage event: it was never told it had entered, so it is not
    // told it has left.
    stage->addChild(parent);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"a:addedToStage", "b:removed"}));
    EXPECT_FALSE(b->isOnStage());

    // A listener that disposes the object it is told about (as screens do) leaves the others told once.
    parent->addEventListener(EventType::REMOVED_FROM_STAGE, [&](Event&) { parent->dispose(); });
    stage->removeChild(parent);
    EXPECT_EQ(log.take(), (std::vector<std::string>{})) << "a's listeners went with the dispose";
    EXPECT_EQ(parent->numChildren(), 0);
}

TEST(ContainerTest, ChildManagement) {
    auto root = box("root");
    auto a = box("a"), b = box("b"), c = box("c");
    root->addChild(a);
    root->addChild(b);
    // The order is now c, a, b, which puts b at index 2.
    root->addChildAt(c, 0);
    EXPECT_EQ(root->getChildAt(0), c);
    EXPECT_EQ(root->getChildIndex(b.get()), 2);
    // Reading past the end gives null, whereas removeChildAt with a bad index throws.
    EXPECT_EQ(root->getChildAt(3), nullptr);

    root->addChild(c); // already a child: to the top, no events
    EXPECT_EQ(root->getChildIndex(c.get()), 2);
    root->setChildIndex(c, 0);
    EXPECT_EQ(root->getChildIndex(c.get()), 0);

    auto dup = box("a");
    // The second "a" sits below b, so a search that went deeper than direct children would have
    // two candidates.
    b->addChild(dup);
    EXPECT_EQ(root->getChildByName("a"), a) << "direct children only, first match";
    EXPECT_EQ(root->getChildByName("missing"), nullptr);
    EXPECT_TRUE(root->contains(dup.get()));
    // An object counts as containing itself, and contains looks through all levels, unlike
    // getChildByName and removeChild.
    EXPECT_TRUE(root->contains(root.get()));
    EXPECT_FALSE(a->contains(dup.get()));
    EXPECT_FALSE(root->contains(nullptr));

    EXPECT_EQ(root->removeChild(dup), nullptr) << "not a direct child";
    EXPECT_EQ(root->removeChildAt(0), c);
    root->removeChildren();
    EXPECT_EQ(root->numChildren(), 0);
    EXPECT_EQ(a->parent(), nullptr);
}

TEST(ContainerTest, ProgrammingErrorsThrow) {
    auto root = box("root"), child = box("child");
    root->addChild(child);
    EXPECT_THROW(root->addChild(nullptr), std::invalid_argument);
    EXPECT_THROW(root->addChild(root), std::invalid_argument);
    // Putting a parent below its own child would close a loop in the tree, so it is refused just
    // like adding an object to itself.
    EXPECT_THROW(child->addChild(root), std::invalid_argument);
    // With one child present, index 5 lies beyond the end of the list.
    EXPECT_THROW(root->addChildAt(box("x"), 5), std::out_of_range);
    EXPECT_THROW(root->removeChildAt(1), std::out_of_range);
    EXPECT_THROW(root->setChildIndex(box("stranger"), 0), std::invalid_argument);
}

TEST(ContainerTest, RemoveWithDisposeReleasesListenersAndChildren) {
    auto root = box("root"), child = box("child");
    auto grandchild = std::make_shared<Quad>(10, 10);
    child->addChild(grandchild);
    root->addChild(child);
    child->addEventListener("ping", [](Event&) {});
    // The flag disposes the child as well as removing it. The local pointers keep both objects
    // alive so that their state can be inspected afterwards.
    root->removeChild(child, true);
    EXPECT_FALSE(child->hasEventListener("ping"));
    EXPECT_EQ(child->numChildren(), 0);
    EXPECT_EQ(grandchild->parent(), nullptr);
}

TEST(ContainerTest, BoundsUnionChildrenInTheTargetSpace) {
    auto root = box("root");
    auto a = std::make_shared<Quad>(10, 10);
    auto b = std::make_shared<Quad>(20, 5);
    a->setX(-5);
    b->setX(30);
    b->setY(40);
    root->addChild(a);
    root->addChild(b);
    root->setScale(2);
    root->setX(100);
    // In its own space the root's scale and position do not count. The quads span x from -5 to 5
    // and from 30 to 50, y from 0 to 10 and from 40 to 45, so the union is 55 by 45.
    Rect own = root->getBounds(root.get());
    EXPECT_DOUBLE_EQ(own.x, -5);
    EXPECT_DOUBLE_EQ(own.width, 55);
    EXPECT_DOUBLE_EQ(own.height, 45);
    // Null asks for global space: -5 * 2 + 100 = 90, and 55 * 2 = 110.
    Rect global = root->getBounds(nullptr);
    EXPECT_DOUBLE_EQ(global.x, 90);
    EXPECT_DOUBLE_EQ(global.width, 110);
    EXPECT_DOUBLE_EQ(root->width(), 110);

    auto empty = box("empty");
    empty->setX(7);
    // With no children there is nothing to unite, so the result is an empty rectangle at the
    // container's own position rather than at the origin.
    Rect e = empty->getBounds(nullptr);
    EXPECT_DOUBLE_EQ(e.x, 7);
    EXPECT_DOUBLE_EQ(e.width, 0);
}

TEST(ContainerTest, BroadcastReachesDescendantsStillInside) {
    auto root = box("root"), a = box("a"), b = box("b");
    root->addChild(a);
    a->addChild(b);
    std::vector<std::string> seen;
    root->addEventListener("tick", [&](Event& e) {
        seen.push_back("root");
        // The target is the object the broadcast started from, while currentTarget changes with
        // each object reached.
        EXPECT_EQ(e.target(), root);
    });
    a->addEventListener("tick", [&](Event& e) {
        seen.push_back("a");
        EXPECT_EQ(e.currentTarget(), a);
        a->removeChild(b); // b was listed, but has left
    });
    b->addEventListener("tick", [&](Event&) { seen.push_back("b"); });
    Event tick("tick");
    root->broadcastEvent(tick);
    EXPECT_EQ(seen, (std::vector<std::string>{"root", "a"}));
}

} // namespace
