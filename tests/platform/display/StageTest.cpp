/*
 * Checks how Stage turns single pointer steps into touch events and hands each frame's time to the
 * objects on it. A touch picks its target when it begins and keeps it until it ends or is
 * cancelled, whereas a hover looks for its target at every step; both bubble up through the
 * ancestors. The fixture builds a small tree and logs the events seen, so the order of delivery
 * can be compared, including when a listener takes the tree apart midway.
 */
#include "platform/display/Stage.h"
#include "platform/display/Quad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kite;

namespace {

/// stage (1920 x 1080) > screen > card (100,100 200x200)
class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        card->setName("card");
        screen->setName("screen");
        card->setX(100);
        card->setY(100);
        screen->addChild(card);
        stage->addChild(screen);
    }
    /// Records "name:phase" for every touch event an object's listener sees, with its current target.
    void watch(const std::shared_ptr<DisplayObject>& obj) {
        // The listener writes to the fixture's log and asserts that each event carries exactly one
        // touch, so indexing the first one is sound.
        obj->addEventListener(EventType::TOUCH, [this](Event& e) {
            auto& te = static_cast<TouchEvent&>(e);
            ASSERT_EQ(te.touches().size(), 1u);
            // Uses the object whose listener is running, not the touch's target, so bubbling
            // appears as separate entries.
            log.push_back(e.currentTarget()->name() + ":" + toString(te.touches()[0].phase));
        });
    }
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(1920, 1080);
    std::shared_ptr<Container> screen = std::make_shared<Container>();
    std::shared_ptr<Quad> card = std::make_shared<Quad>(200, 200);
    std::vector<std::string> log;
};

TEST_F(StageTest, ATouchKeepsItsTargetUntilItEndsAndBubbles) {
    watch(card);
    watch(screen);
    // The card covers 100 to 300 on both axes, so (150, 150) hits it and fixes it as the target
    // for the later steps.
    stage->processTouch(0, TouchPhase::Began, 150, 150);
    stage->processTouch(0, TouchPhase::Moved, 900, 900); // off the card: still the card's
    stage->processTouch(0, TouchPhase::Ended, 900, 900);
    EXPECT_EQ(log, (std::vector<std::string>{"card:began", "screen:began", "card:moved", "screen:moved",
                                             "card:ended", "screen:ended"}));
}

TEST_F(StageTest, TouchCarriesPositionsAndIsFoundOverItsAncestors) {
    std::vector<Touch> seen;
    // Each flag starts at the opposite of what is expected, so the test fails if the listener
    // never gets as far as setting them.
    bool overScreen = false, overCardEnded = false, overStranger = true;
    auto stranger = std::make_shared<Quad>(10, 10);
    screen->addEventListener(EventType::TOUCH, [&](Event& e) {
        auto& te = static_cast<TouchEvent&>(e);
        seen.push_back(te.touches()[0]);
        if (te.touches()[0].phase != TouchPhase::Ended) return;
        // The touch's target is the card, but asking for the screen finds it too, because an
        // ancestor of the target counts.
        overScreen = te.getTouch(screen.get(), TouchPhase::Ended) != nullptr;
        overCardEnded = te.getTouch(card.get(), TouchPhase::Ended) != nullptr;
        // Both queries must come back empty: the stranger is not on the target's path, and a touch
        // in its Ended phase does not match Began.
        overStranger = te.interactsWith(stranger.get()) || te.getTouch(card.get(), TouchPhase::Began);
    });
    stage->processTouch(7, TouchPhase::Began, 150, 160);
    stage->processTouch(7, TouchPhase::Ended, 170, 180);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].id, 7);
    EXPECT_EQ(seen[1].target, card);
    EXPECT_DOUBLE_EQ(seen[1].globalX, 170);
    // The previous position is that of the step before, here the Began at y 160.
    EXPECT_DOUBLE_EQ(seen[1].previousGlobalY, 160);
    EXPECT_TRUE(overScreen);
    EXPECT_TRUE(overCardEnded);
    EXPECT_FALSE(overStranger);
}

TEST_F(StageTest, IgnoredSteps) {
    watch(card);
    stage->processTouch(0, TouchPhase::Moved, 150, 150); // never began
    stage->processTouch(0, TouchPhase::Ended, 150, 150);
    // The right edge is exclusive: on a stage 1920 wide, x = 1920 is already outside.
    stage->processTouch(0, TouchPhase::Began, 1920, 150); // outside the stage
    EXPECT_TRUE(log.empty());

    // From here finger 1 owns the only touch. The steps of finger 2 and the hover are all over the
    // card, so their absence from the log is not a matter of missing it.
    stage->processTouch(1, TouchPhase::Began, 150, 150);
    stage->processTouch(2, TouchPhase::Began, 160, 160); // second finger: multi-touch is off
    stage->processTouch(2, TouchPhase::Ended, 160, 160);
    stage->processTouch(3, TouchPhase::Hover, 160, 160); // no hover while a touch is down
    stage->processTouch(1, TouchPhase::Ended, 150, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"card:began", "card:ended"}));
}

TEST_F(StageTest, HoverGoesToWhateverIsUnderThePointer) {
    watch(card);
    watch(screen);
    watch(stage);
    stage->setName("stage");
    stage->processTouch(0, TouchPhase::Hover, 150, 150);
    // No child is at this point, so the stage itself is the target. The next step lies outside the
    // stage and reaches nobody.
    stage->processTouch(0, TouchPhase::Hover, 1000, 1000);
    stage->processTouch(0, TouchPhase::Hover, -5, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"card:hover", "screen:hover", "stage:hover", "stage:hover"}));
}

TEST_F(StageTest, ListenerMayTakeThePathApartDuringDelivery) {
    watch(card);
    watch(screen);
    // Weak pointers show when the objects are really freed without keeping them alive.
    std::weak_ptr<DisplayObject> weakScreen = screen, weakCard = card;
    card->addEventListener(EventType::TOUCH, [&](Event& e) {
        // Lets only the Began step through. The listener also runs for Ended, when both members
        // are already empty and using screen would dereference null.
        if (!static_cast<TouchEvent&>(e).getTouch(card.get(), TouchPhase::Began)) return;
        // The card's ancestor leaves the stage and loses its last owner outside the delivery.
        screen->removeFromParent();
        // The fixture gives up its own references here, so from now on only the delivery and the
        // touch can keep the two objects alive.
        screen.reset();
        card.reset();
    });
    stage->processTouch(0, TouchPhase::Began, 150, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"card:began", "screen:began"})) << "the path was taken first";
    EXPECT_TRUE(weakScreen.expired()) << "released once the delivery is over";
    auto heldCard = weakCard.lock();
    ASSERT_TRUE(heldCard) << "the touch holds its target until it ends";
    // Nobody removed the card from the screen; its parent link was cleared when the screen was
    // destroyed.
    EXPECT_EQ(heldCard->parent(), nullptr);
    EXPECT_FALSE(heldCard->isOnStage());
    // This reference must go before the final check, or the card would outlive the touch on
    // account of the test itself.
    heldCard.reset();

    // The card still gets its ending, but it has no parent any more, so nothing bubbles.
    stage->processTouch(0, TouchPhase::Ended, 150, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"card:began", "screen:began", "card:ended"}));
    EXPECT_TRUE(weakCard.expired());
}

TEST_F(StageTest, CancelEndsTouchesInProgressWithACancelledStepNotARelease) {
    watch(card);
    stage->processTouch(4, TouchPhase::Began, 150, 150);
    stage->processTouch(4, TouchPhase::Moved, 160, 150);
    stage->cancelTouches();
    // The cancel has already closed touch 4, so this counts as a step without a beginning. The
    // same id can then start a new touch.
    stage->processTouch(4, TouchPhase::Ended, 150, 150); // the finger's late release: nothing
    // A Cancelled step from the pointer ends the touch the same way.
    stage->processTouch(4, TouchPhase::Began, 150, 150);
    stage->processTouch(4, TouchPhase::Cancelled, 170, 150);
    stage->processTouch(4, TouchPhase::Ended, 170, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"card:began", "card:moved", "card:cancelled", "card:began",
                                             "card:cancelled"}));
}

TEST_F(StageTest, EnterFrameReachesEverythingOnStage) {
    std::vector<std::string> seen;
    auto offStage = std::make_shared<Quad>(1, 1);
    auto late = std::make_shared<Quad>(1, 1);
    // to_string prints six decimals, which is why 0.5 is expected as "0.500000".
    card->addEventListener(EventType::ENTER_FRAME, [&](Event& e) {
        seen.push_back("card " + std::to_string(e.passedTime));
        screen->addChild(late); // added during the frame: next frame
    });
    screen->addEventListener(EventType::ENTER_FRAME, [&](Event&) { seen.push_back("screen"); });
    late->addEventListener(EventType::ENTER_FRAME, [&](Event&) { seen.push_back("late"); });
    offStage->addEventListener(EventType::ENTER_FRAME, [&](Event&) { seen.push_back("off"); });
    // The parent hears the frame before its child. The late quad joins during this frame and is
    // passed over, and the one never added to the tree hears nothing in either frame.
    stage->advanceTime(0.5);
    EXPECT_EQ(seen, (std::vector<std::string>{"screen", "card 0.500000"}));
    seen.clear();
    stage->advanceTime(0.25);
    EXPECT_EQ(seen, (std::vector<std::string>{"screen", "card 0.250000", "late"}));
}

} // namespace
