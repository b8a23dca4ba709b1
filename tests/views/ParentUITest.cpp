// The parents' corner and the Menu hold that opens it: each option changes what it says and survives a
// restart; the exit box's first focus follows the choice.

#include "ShellTestSupport.h"

#include "utils/ParentSettings.h"
#include "views/ExitUI.h"
#include "views/ParentUI.h"

#include <algorithm>

using namespace velmi;
using namespace velmi::test;
using namespace kite::KeyCode;

namespace {

/// A screen that counts its Menu holds.
class HoldScreen : public LoggingScreen {
public:
    // This override neither logs nor calls the base, so a hold shows up in the counter and not in
    // screenLog().
    void onTVMenuHold() override { ++holds; }
    int holds = 0;
};

class ParentUITest : public ShellTest {
protected:
    // The base set-up has to run first: makeHost() adds its frame listener to the loop created
    // there.
    void SetUp() override {
        ShellTest::SetUp();
        makeHost();
    }
    // Returns once the box lies on the box layer. If the cast gives null, onBoxLayer() stays
    // false, the wait runs out and the expectation fails, but null is still returned to the
    // caller.
    std::shared_ptr<ParentUI> open() {
        auto box = std::dynamic_pointer_cast<ParentUI>(UIDirector::openBox(UIClass::of<ParentUI>()));
        EXPECT_TRUE(waitFor([&] { return onBoxLayer(box); }));
        return box;
    }
    // The 150 ms of manual time let timers and about nine stage frames run before the next check
    // or key.
    void press(int code) {
        key(code);
        advance(150);
    }
};

TEST_F(ParentUITest, MenuHeldTwoSecondsRunsTheHoldOnceAndALetGoOrARepeatDoesNot) {
    auto screen = UI::create<HoldScreen>(Vars{{"name", "hold"}, {"package", "box"}, {"root", "box"}});
    // The callback is handed to the screen itself, so it holds the screen weakly and cannot keep
    // it alive.
    screen->init(nullptr, true, [this, weak = std::weak_ptr<UI>(screen)] { game->showUI(weak.lock()); });
    ASSERT_TRUE(waitFor([&] { return game->currUI() == screen; }));
    auto& rt = kite::Runtime::instance();

    keyDown(MENU);
    // 1,900 ms is just short of the hold; the further 1,000 ms after the release pass the 2 s mark
    // and would expose a hold timer left running.
    advance(1900);
    rt.dispatchKeyUp(MENU);
    advance(1000);
    EXPECT_EQ(screen->holds, 0) << "let go before 2 s";

    keyDown(MENU);
    // Twenty repeats 100 ms apart take 2,000 ms, and the extra 100 ms below make 2,100. The last
    // repeat comes at 1,900 ms, so if a repeat restarted the wait, only 200 ms would have passed
    // and no hold would be counted.
    for (int i = 0; i < 20; ++i) { // the platform repeats a held key
        kite::KeyboardEvent repeat(MENU, true);
        rt.dispatchKey(repeat);
        EXPECT_TRUE(repeat.isDefaultPrevented());
        advance(100);
    }
    advance(100);
    EXPECT_EQ(screen->holds, 1);
    rt.dispatchKeyUp(MENU);
    advance(3000);
    EXPECT_EQ(screen->holds, 1);
    EXPECT_EQ(std::count(screenLog().begin(), screenLog().end(), "hold:onTVMenu"), 1)
        << "only the let-go before 2 s; repeats are dropped";
    EXPECT_EQ(eventsOf("key.hold").size(), 1u);
}

// The rows are walked from top to bottom, so each press relies on the focus and values left by the
// one before.
TEST_F(ParentUITest, EachRowChangesItsChoiceSavesItAndItSurvivesARestart) {
    showScreen("main");
    auto box = open();
    EXPECT_EQ(box->uiName(), "家长设置");
    EXPECT_EQ(box->tvm().size(), ParentUI::ROWS);
    EXPECT_EQ(box->focusedRow(), ParentUI::PINYIN);
    EXPECT_FALSE(ParentSettings::showPinyin());

    press(RIGHT); // pinyin on
    EXPECT_TRUE(ParentSettings::showPinyin());
    auto saves = eventsOf("settings.save");
    // back() on an empty vector is undefined, so the test stops here if nothing was saved.
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(saves.back()["settings"]["parentSettings"]["pinyin"], true);
    EXPECT_TRUE(saves.back()["settings"].contains("backgroundMp3")) << "the other settings are kept";

    press(DOWN);
    EXPECT_EQ(box->focusedRow(), ParentUI::FIRST_LANGUAGE);
    press(ENTER); // OK steps the value on
    EXPECT_EQ(ParentSettings::firstLanguage(), ParentSettings::Language::English);

    press(DOWN);
    press(LEFT); // wraps: music → never
    EXPECT_EQ(ParentSettings::pronounce(), ParentSettings::Pronounce::Never);

    press(DOWN);
    press(RIGHT);
    // Two steps go 100, 95, 90. Centring the smaller picture leaves (1920 - 1728) / 2 = 96 at the
    // left and (1080 - 972) / 2 = 54 at the top.
    press(RIGHT); // 90 %: the stage shrinks about its centre at once
    EXPECT_EQ(ParentSettings::stagePercent(), 90);
    EXPECT_DOUBLE_EQ(game->scaleX(), 0.9);
    EXPECT_DOUBLE_EQ(game->x(), 96);
    EXPECT_DOUBLE_EQ(game->y(), 54);

    press(DOWN);
    press(RIGHT);
    EXPECT_TRUE(ParentSettings::exitFocusNo());
    press(DOWN); // the last row stays the last
    EXPECT_EQ(box->focusedRow(), ParentUI::EXIT_FOCUS);

    press(BACK);
    EXPECT_FALSE(onBoxLayer(box));

    // A restart reads every choice back from the file; a newer version's key is kept.
    AppData::settings().set("fromANewerVersion", 7);
    // Saving must come before the reset, which stands in for the restart: the checks below then
    // depend on what reached the storage folder.
    AppData::save();
    AppData::resetForTests();
    EXPECT_TRUE(ParentSettings::showPinyin());
    EXPECT_EQ(ParentSettings::firstLanguage(), ParentSettings::Language::English);
    EXPECT_EQ(ParentSettings::pronounce(), ParentSettings::Pronounce::Never);
    EXPECT_EQ(ParentSettings::stagePercent(), 90);
    EXPECT_TRUE(ParentSettings::exitFocusNo());
    EXPECT_EQ(AppData::settings().get("fromANewerVersion").asInt(), 7);
    game->applyInset();
    EXPECT_DOUBLE_EQ(game->scaleX(), 0.9);
}

TEST_F(ParentUITest, ATapOnTheLeftArrowStepsBackElsewhereOnARowStepsOnAndTheRowTakesTheFocus) {
    showScreen("main");
    auto box = open();
    // Set directly, without a key or tap, so the focus is still on the first row when the tapping
    // starts.
    ParentSettings::setStagePercent(90);
    auto row = box->getClip("mcOpt4"); // the picture size: 100, 95, 90 %
    ASSERT_TRUE(row);
    kite::Rect r = row->getBounds(nullptr);
    // The value's pill takes the right part of the row: "‹" at its left end, "›" at its right end.
    auto at = [&](double share) { return r.x + r.width * share; };
    const double y = r.y + r.height / 2;
    struct Case {
        const char* where;
        double share;
        int percent; // afterwards
    };
    // The cases build on each other: from 90 the left arrow gives 95, then 100; the right arrow
    // gives 95, the label 90, and the value wraps round to 100.
    for (Case c : {Case{"‹", 0.59, 95}, Case{"‹", 0.59, 100}, Case{"›", 0.96, 95}, Case{"the label", 0.2, 90},
                   Case{"the value", 0.77, 100}}) {
        SCOPED_TRACE(c.where);
        touch(at(c.share), y, at(c.share), y);
        EXPECT_EQ(ParentSettings::stagePercent(), c.percent);
        EXPECT_EQ(box->focusedRow(), ParentUI::STAGE) << "the tapped row has the focus";
        EXPECT_TRUE(row->filter()) << "and its glow";
        advance(150);
    }
    EXPECT_FALSE(box->getClip("mcOpt1")->filter()) << "the first row lost the glow";
}

TEST_F(ParentUITest, StoredValuesOfAnotherShapeReadAsDefaultsAndTheExitBoxFollowsTheFocusChoice) {
    AppData::settings().set(std::string(ParentSettings::KEY), "not a dictionary");
    EXPECT_FALSE(ParentSettings::showPinyin());
    EXPECT_EQ(ParentSettings::stagePercent(), 100);
    // 42 is not one of the offered sizes, so the size still reads as 100. The setter also has to
    // cope with the string stored under the key.
    ParentSettings::setStagePercent(42);
    EXPECT_EQ(ParentSettings::stagePercent(), 100);

    showScreen("main");
    ParentSettings::setExitFocusNo(true);
    // The first round leaves the focus on Yes before closing, so the second shows that each
    // opening applies the choice afresh instead of keeping the last focus.
    for (int opening = 0; opening < 2; ++opening) {
        auto box = std::dynamic_pointer_cast<ExitUI>(UIDirector::openBox(UIClass::of<ExitUI>(), {}, nullptr, true));
        ASSERT_TRUE(waitFor([&] { return onBoxLayer(box); }));
        EXPECT_EQ(box->tvm().current(), box->btnNo()) << "opening " << opening;
        press(LEFT);
        EXPECT_EQ(box->tvm().current(), box->btnYes());
        press(BACK);
    }
}

} // namespace
