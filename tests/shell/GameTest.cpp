// The host's three layers: the current screen, the boxes over it, and one overlay on top.

#include "views/ShellTestSupport.h"

#include "views/LoadingUI.h"
#include "views/WaitingUI.h"

#include <algorithm>

using namespace velmi;
using namespace velmi::test;

namespace {

// Drives the host through its show calls and checks which children each layer holds, which layers
// are visible and what the screens were told. Screens and boxes are logging test screens that
// write entries such as "main:stop" to one shared log, so tests clear it after their set-up and
// then compare only what the tested call caused. The loading and waiting overlays exist only when
// their classes are given to makeHost, loading first and waiting second.
class GameTest : public ShellTest {
protected:
    std::shared_ptr<LoggingScreen> box(const std::string& name) {
        auto b = UI::create<TestScreen<1>>(Vars{{"name", name}, {"package", "box"}, {"root", "box"}});
        b->init(nullptr, true, nullptr);
        // Initialisation finishes later, so the box is shown only once it is ready. EXPECT is used
        // because a fatal ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(waitFor([&] { return b->isInit(); }));
        game->showBox(b);
        return b;
    }
};

TEST_F(GameTest, ThreeLayersBottomToTopAndTheDirectorsHost) {
    makeHost();
    ASSERT_EQ(game->numChildren(), 3);
    EXPECT_EQ(game->getChildAt(0), game->main());
    EXPECT_EQ(game->getChildAt(1), game->box());
    EXPECT_EQ(game->getChildAt(2), game->tip());
    EXPECT_EQ(UIDirector::host(), game);
    EXPECT_FALSE(game->currUI());
    EXPECT_FALSE(game->loading());
    EXPECT_FALSE(game->waiting());
}

TEST_F(GameTest, ShowUIWithTheCurrentScreenOrNoneChangesNothing) {
    makeHost();
    auto screen = showScreen("main");
    auto open = box("box");
    screenLog().clear();
    game->showUI(screen);
    game->showUI(nullptr);
    EXPECT_TRUE(screenLog().empty());
    // A call that changes nothing must also leave open boxes alone, though a real change of screen
    // closes them.
    EXPECT_TRUE(onBoxLayer(open));
    EXPECT_TRUE(game->box()->visible());
}

TEST_F(GameTest, ShowUIReplacesTheScreenClosesBoxesAndTheOverlayAndHidesBothUpperLayers) {
    makeHost(UIClass::of<LoadingUI>());
    auto first = showScreen("first");
    auto open = box("box");
    // The overlay comes after the box, because showing a box would remove it and leave nothing for
    // the change of screen to clear.
    game->showLoading(true);
    screenLog().clear();
    auto second = showScreen("second", "other");
    EXPECT_EQ(game->main()->numChildren(), 1);
    EXPECT_EQ(game->main()->getChildAt(0), second);
    EXPECT_EQ(game->box()->numChildren(), 0);
    EXPECT_EQ(game->tip()->numChildren(), 0);
    EXPECT_FALSE(game->box()->visible());
    EXPECT_FALSE(game->tip()->visible());
    auto at = [](const std::string& entry) {
        // An entry that was never logged gets the log's size as its position, which is how the
        // last check below proves that the box was disposed.
        return std::find(screenLog().begin(), screenLog().end(), entry) - screenLog().begin();
    };
    EXPECT_LT(at("first:shutdown"), at("second:startup")); // the old screen leaves first
    EXPECT_LT(at("second:startup"), at("box:shutdown"));   // then the new one enters, then boxes go
    EXPECT_LT(at("box:dispose"), long(screenLog().size()));
}

TEST_F(GameTest, ShowBoxWithTheCurrentScreenChangesNothingAndABoxRemovesTheOverlay) {
    makeHost(std::nullopt, UIClass::of<WaitingUI>());
    auto screen = showScreen("main");
    game->showWaiting(true);
    // The current screen is refused as a box before anything else happens, so the waiting overlay
    // stays up; the real box below takes it away.
    game->showBox(screen);
    EXPECT_EQ(game->box()->numChildren(), 0);
    EXPECT_TRUE(game->tip()->visible());
    auto b = box("box");
    EXPECT_TRUE(onBoxLayer(b));
    EXPECT_TRUE(game->box()->visible());
    EXPECT_EQ(game->tip()->numChildren(), 0);
    EXPECT_FALSE(game->tip()->visible());
}

TEST_F(GameTest, OverlaysReplaceEachOther) {
    makeHost(UIClass::of<LoadingUI>(), UIClass::of<WaitingUI>());
    game->showWaiting(true);
    EXPECT_EQ(game->tip()->getChildAt(0), game->waiting());
    game->showLoading(true);
    EXPECT_EQ(game->tip()->numChildren(), 1);
    EXPECT_EQ(game->tip()->getChildAt(0), game->loading());
    game->showWaiting(true);
    EXPECT_EQ(game->tip()->getChildAt(0), game->waiting());
    game->showLoading(false); // also takes the waiting overlay away
    EXPECT_EQ(game->tip()->numChildren(), 0);
    EXPECT_FALSE(game->tip()->visible());
}

TEST_F(GameTest, ShowPercentOnlyReachesAnInitialisedLoadingOverlayOnAVisibleTip) {
    makeHost(UIClass::of<LoadingUI>());
    auto loading = std::static_pointer_cast<LoadingUI>(game->loading());
    game->showLoading(true);
    game->showPercent(0.5); // not converted yet: lost
    ASSERT_TRUE(waitFor([&] { return loading->isInit(); }));
    // Still 0%, so the 0.5 sent before initialisation was dropped and not kept for later.
    EXPECT_EQ(loading->txtPercent()->text(), "0%");
    game->showPercent(0.42);
    EXPECT_EQ(loading->txtPercent()->text(), "42%");
    game->showLoading(false);
    game->showPercent(0.8); // tip hidden: nothing
    EXPECT_EQ(loading->txtPercent()->text(), "42%");
    game->showLoading(true); // shows again from 0%
    // The text is read from the same object that showed 42%, so showing the overlay again resets
    // it.
    EXPECT_EQ(loading->txtPercent()->text(), "0%");
}

TEST_F(GameTest, StopAndResumeReachTheCurrentScreenOnly) {
    makeHost();
    // With no current screen both calls must simply return.
    game->stop(); // nothing to stop
    game->resume();
    auto screen = showScreen("main");
    auto b = box("box");
    screenLog().clear();
    game->stop();
    game->resume();
    // The whole log is compared, so an entry from the open box would fail the test too.
    EXPECT_EQ(screenLog(), (std::vector<std::string>{"main:stop", "main:resume"}));
}

} // namespace
