/*
 * Drives the exit box over a logging main screen with remote keys and touches. SetUp() shows the
 * main screen, open() puts the box above it and waits until it is on the box layer, and each test
 * then reads the quit request, the box layer, the focus and the logs. The main screen's log tells
 * when it was stopped beneath the box and resumed after it. Tests that press several keys move the
 * clock on between presses.
 */
#include "ShellTestSupport.h"

#include "views/ExitUI.h"

#include <algorithm>

using namespace velmi;
using namespace velmi::test;
using namespace kite::KeyCode;

namespace {

class ExitUITest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        makeHost();
        main = showScreen("main");
    }
    std::shared_ptr<ExitUI> open() {
        auto box =
            std::dynamic_pointer_cast<ExitUI>(UIDirector::openBox(UIClass::of<ExitUI>(), {}, nullptr, true));
        // An EXPECT, since gtest's ASSERT macros return without a value and compile only in void
        // functions. A box that never arrives is reported here and still handed back.
        EXPECT_TRUE(waitFor([&] { return onBoxLayer(box); }));
        return box;
    }
    bool quit() const { return kite::Runtime::instance().quitRequested(); }
    /// The centre of `obj` in stage units.
    static kite::Point centre(const std::shared_ptr<kite::DisplayObject>& obj) {
        // Half the size is added to the corner: a button at x 100 with width 60 gives 130.
        kite::Rect r = obj->getBounds(nullptr);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    std::shared_ptr<LoggingScreen> main;
};

TEST_F(ExitUITest, OpensWithThePromptAndTheFocusOnYes) {
    auto box = open();
    EXPECT_EQ(box->uiName(), "退出弹窗");
    EXPECT_TRUE(box->btnYes());
    EXPECT_TRUE(box->btnNo());
    EXPECT_EQ(box->tvm().size(), 2);
    EXPECT_EQ(box->tvm().current(), box->btnYes());
    EXPECT_TRUE(box->btnYes()->hasFilter());
    auto starts = eventsOf("sound.start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["name"], "exit");
    EXPECT_EQ(starts[0]["channel"], "voice");
    EXPECT_EQ(std::count(screenLog().begin(), screenLog().end(), "main:stop"), 1);
}

TEST_F(ExitUITest, OkRightAfterOpeningQuits) {
    open();
    key(ENTER);
    EXPECT_TRUE(quit());
}

TEST_F(ExitUITest, RightThenOkClosesAndTheNextOpeningFocusesNo) {
    auto box = open();
    key(RIGHT);
    advance(100);
    key(ENTER);
    EXPECT_FALSE(quit());
    EXPECT_FALSE(onBoxLayer(box));
    EXPECT_EQ(screenLog().back(), "main:resume");

    // Both logs are emptied so that the counts below belong to the second opening alone.
    events.clear();
    screenLog().clear();
    auto again = open();
    // The same object comes back, which is how the focus left on No survives the closing.
    EXPECT_EQ(again, box);
    EXPECT_EQ(again->tvm().current(), again->btnNo());
    ASSERT_FALSE(eventsOf("focus").empty());
    EXPECT_EQ(eventsOf("focus").back()["name"], "btnNo");
    EXPECT_TRUE(again->btnNo()->hasFilter()); // kept its highlight while hidden
    EXPECT_FALSE(again->btnYes()->hasFilter());
    EXPECT_EQ(eventsOf("sound.start").size(), 1u);                   // the prompt again
    EXPECT_EQ(screenLog(), (std::vector<std::string>{"main:stop"})); // stopped beneath, as at first
}

TEST_F(ExitUITest, ArrowsStopAtBothButtons) {
    auto box = open();
    key(LEFT); // on Yes: stays
    advance(100);
    EXPECT_EQ(box->tvm().current(), box->btnYes());
    // Down goes from Yes to No as Right does, and Up goes back, so both axes must lead to the same
    // two buttons.
    key(DOWN);
    advance(100);
    key(RIGHT); // on No: stays
    advance(100);
    EXPECT_EQ(box->tvm().current(), box->btnNo());
    key(UP);
    EXPECT_EQ(box->tvm().current(), box->btnYes());
    EXPECT_FALSE(quit());
    EXPECT_TRUE(onBoxLayer(box));
}

TEST_F(ExitUITest, HomeAndBackCloseWithoutQuittingAndMenuDoesNothing) {
    // The second turn opens the box again after Home closed it, so closing must leave it fit for
    // another opening.
    for (int code : {HOME, BACK}) {
        auto box = open();
        key(MENU);
        advance(100);
        EXPECT_TRUE(onBoxLayer(box));
        key(code);
        EXPECT_FALSE(onBoxLayer(box)) << code;
        EXPECT_FALSE(quit());
        advance(100);
    }
    // Once the box is closed, Back reaches the main screen.
    screenLog().clear();
    key(BACK);
    EXPECT_EQ(screenLog(), (std::vector<std::string>{"main:onTVBack"}));
}

TEST_F(ExitUITest, TapOnYesQuitsButASwipeAcrossItDoesNothing) {
    auto box = open();
    kite::Point yes = centre(box->btnYes());
    // Sixty units between press and release make a swipe, while the ten units further down still
    // count as a tap. The limit lies between the two.
    touch(yes.x, yes.y, yes.x + 60, yes.y);
    EXPECT_FALSE(quit());
    EXPECT_TRUE(onBoxLayer(box));
    touch(yes.x, yes.y, yes.x + 10, yes.y);
    EXPECT_TRUE(quit());
}

TEST_F(ExitUITest, AFingerOnAButtonTakenAwayByTheWindowIsNoPress) {
    auto box = open();
    // One box serves both buttons, because a cancelled touch must leave it open for the next turn.
    for (const auto& button : {box->btnYes(), box->btnNo()}) {
        kite::Point p = centre(button);
        cancelledTouch(p.x, p.y, p.x, p.y);
        EXPECT_FALSE(quit()) << button->name();
        EXPECT_TRUE(onBoxLayer(box)) << button->name();
    }
}

TEST_F(ExitUITest, TapOnNoCloses) {
    auto box = open();
    kite::Point no = centre(box->btnNo());
    touch(no.x, no.y, no.x, no.y);
    EXPECT_FALSE(onBoxLayer(box));
    EXPECT_FALSE(quit());
}

} // namespace
