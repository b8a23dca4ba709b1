#include "ShellTestSupport.h"

#include "platform/assets/WorkerPool.h"
#include "views/LoadingUI.h"

#include <algorithm>

using namespace velmi;
using namespace velmi::test;
using kite::KeyCode::BACK;
using kite::KeyCode::RIGHT;

namespace {

// Adds helpers for describing a box, opening it and counting log entries. The director's state is
// static, so a test that needs a second host has to call UIDirector::reset() itself.
class UIDirectorTest : public ShellTest {
protected:
    /// How often `entry` ("name:what") is in the screen log.
    static long count(const std::string& entry) {
        // Whole entries are compared, so "main:onTVRight" does not count the same hook on another
        // screen. Both calls must return the same container for the iterators to match.
        return std::count(screenLog().begin(), screenLog().end(), entry);
    }
    // The package also serves as the root. Boxes meant to lie on top of each other need different
    // packages, because one with the package of the top box is refused. A box meant for reuse from
    // the cache passes autoDispose = false.
    static Vars box(const std::string& name, const std::string& package, bool autoDispose = true) {
        return Vars{{"name", name}, {"package", package}, {"root", package}, {"autoDispose", autoDispose}};
    }
    // Opens a box and runs the loop until it is on the layer. EXPECT is used because ASSERT cannot
    // leave a function that returns a value; after a timeout the caller still gets the box, with
    // the failure recorded.
    std::shared_ptr<UI> open(const std::optional<UIClass>& cls, Vars vars, bool cache = false) {
        auto box = UIDirector::openBox(cls, std::move(vars), nullptr, cache);
        EXPECT_TRUE(waitFor([&] { return onBoxLayer(box); }));
        return box;
    }
};

TEST_F(UIDirectorTest, ConstructingTheDirectorFails) {
    try {
        UIDirector director;
        FAIL() << "constructed";
    } catch (const std::logic_error& e) {
        // The message is compared in full, so any change to its wording fails here.
        EXPECT_STREQ(e.what(), "this class can't not be instance");
    }
}

// --- remote keys ------------------------------------------------------------------------------------

TEST_F(UIDirectorTest, KeyGuardDropsKeysWithin100ms) {
    makeHost();
    showScreen("main");
    struct Case {
        double gap;
        bool secondHandled;
    };
    // The guard ends at exactly 100 ms: a second key after 99 is dropped, one after 100 is
    // handled.
    for (Case c : {Case{50, false}, Case{99, false}, Case{100, true}, Case{150, true}}) {
        screenLog().clear();
        key(RIGHT);
        advance(c.gap);
        key(RIGHT);
        EXPECT_EQ(count("main:onTVRight"), c.secondHandled ? 2 : 1) << "gap " << c.gap;
        // Lets the second key's guard run out. Otherwise the first key of the next case could be
        // dropped and its count would be too low.
        advance(200);
    }
}

TEST_F(UIDirectorTest, GuardWhoseTimerIsLateBecauseTheLoopIsBusyNoLongerHolds) {
    makeHost();
    showScreen("main");
    screenLog().clear();
    key(RIGHT);
    // A long frame: 250 ms pass before the loop serves its timers, and a key comes in first.
    auto& clock = static_cast<kite::ManualClock&>(loop->clock());
    // Setting the clock directly moves the time without running any timer. The guard therefore
    // still reads as set, and the next key gets through only if its age is looked at as well as
    // the flag.
    clock.set(loop->now() + 250);
    EXPECT_TRUE(UIDirector::keyGuard());
    key(RIGHT);
    EXPECT_EQ(count("main:onTVRight"), 2);
    // The new key's guard holds as usual.
    key(RIGHT);
    EXPECT_EQ(count("main:onTVRight"), 2);
}

TEST_F(UIDirectorTest, HeldKeyIsThinnedToOneEvery100ms) {
    makeHost();
    showScreen("main");
    screenLog().clear();
    // 25 keys arrive at 0, 20, ... 480 ms, and those at 0, 100, 200, 300 and 400 are handled. A
    // dropped key must not restart the guard; if it did, only the first of them would get through.
    for (int t = 0; t < 500; t += 20) {
        key(RIGHT);
        advance(20);
    }
    EXPECT_EQ(count("main:onTVRight"), 5);
}

TEST_F(UIDirectorTest, KeysSelectHooksAndOnlyHomeMenuBackArePrevented) {
    makeHost();
    showScreen("main");
    struct Case {
        int code;
        const char* hook;
        bool prevented;
    };
    const Case cases[] = {
        {37, "onTVLeft", false},       {38, "onTVUp", false},         {39, "onTVRight", false},
        {40, "onTVDown", false},       {13, "onTVEnter", false},      {36, "onTVHome", true},
        {0x1000012, "onTVMenu", true}, {0x1000016, "onTVBack", true}, {65, "onTVOther", false},
    };
    for (const Case& c : cases) {
        screenLog().clear();
        kite::KeyboardEvent event(c.code);
        kite::Runtime::instance().dispatchKey(event);
        kite::Runtime::instance().dispatchKeyUp(c.code); // Menu acts when it is let go
        EXPECT_EQ(count(std::string("main:") + c.hook), 1) << c.code;
        EXPECT_EQ(event.isDefaultPrevented(), c.prevented) << c.code;
        EXPECT_EQ(event.isStopped(), c.prevented) << c.code;
        advance(100);
    }
}

TEST_F(UIDirectorTest, AHeldKeyActsOnceAndOnlyItsRepeatsOfHomeMenuBackArePrevented) {
    makeHost();
    showScreen("main");
    struct Case {
        int code;
        const char* action; // the one hook the press runs
        bool repeatsPrevented;
    };
    // The repeats come 100 ms apart with the guard served in between, so only the repeat rule drops them.
    // Menu held through its 2 s opens the hold instead of its press.
    const Case cases[] = {{kite::KeyCode::ENTER, "main:onTVEnter", false},
                          {kite::KeyCode::HOME, "main:onTVHome", true},
                          {kite::KeyCode::MENU, "main:onTVMenuHold", true},
                          {kite::KeyCode::BACK, "main:onTVBack", true}};
    auto& rt = kite::Runtime::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        screenLog().clear();
        keyDown(c.code);
        for (int i = 0; i < 20; ++i) {
            advance(100);
            kite::KeyboardEvent repeat(c.code, true);
            rt.dispatchKey(repeat);
            EXPECT_EQ(repeat.isDefaultPrevented(), c.repeatsPrevented);
            EXPECT_EQ(repeat.isStopped(), c.repeatsPrevented);
        }
        rt.dispatchKeyUp(c.code);
        advance(200);
        std::vector<std::string> hooks;
        for (const auto& entry : screenLog())
            if (entry.find(":onTV") != std::string::npos) hooks.push_back(entry);
        EXPECT_EQ(hooks, std::vector<std::string>{c.action});
        rt.cancelQuit();
    }
}

TEST_F(UIDirectorTest, MenuActsWhenLetGoBeforeTwoSecondsAndHeldLongerOnlyOpensTheHold) {
    makeHost();
    showScreen("main");
    auto& rt = kite::Runtime::instance();
    struct Case {
        double heldMs;
        const char* action;
    };
    for (Case c : {Case{0, "main:onTVMenu"}, Case{1999, "main:onTVMenu"}, Case{2000, "main:onTVMenuHold"},
                   Case{3000, "main:onTVMenuHold"}}) {
        SCOPED_TRACE(c.heldMs);
        screenLog().clear();
        keyDown(kite::KeyCode::MENU);
        EXPECT_EQ(count("main:onTVMenu"), 0) << "nothing on the press";
        advance(c.heldMs);
        rt.dispatchKeyUp(kite::KeyCode::MENU);
        advance(3000);
        EXPECT_EQ(screenLog(), std::vector<std::string>{c.action});
    }
    // A let-go whose press the guard ignored does nothing.
    screenLog().clear();
    key(RIGHT);
    keyDown(kite::KeyCode::MENU);
    rt.dispatchKeyUp(kite::KeyCode::MENU);
    advance(3000);
    EXPECT_EQ(screenLog(), std::vector<std::string>{"main:onTVRight"});
}

TEST_F(UIDirectorTest, AKeyExactly100msAfterTheLastIsTakenEvenBeforeTheGuardsTimerIsServed) {
    makeHost();
    showScreen("main");
    auto& clock = static_cast<kite::ManualClock&>(loop->clock());
    struct Case {
        double gap;
        bool taken;
    };
    for (Case c : {Case{99.5, false}, Case{100, true}}) {
        SCOPED_TRACE(c.gap);
        advance(500);
        screenLog().clear();
        key(RIGHT);
        clock.set(loop->now() + c.gap); // time moves on; the loop has not run its timers yet
        ASSERT_TRUE(UIDirector::keyGuard());
        key(RIGHT);
        EXPECT_EQ(count("main:onTVRight"), c.taken ? 2 : 1);
    }
}

TEST_F(UIDirectorTest, BackIgnoredByTheGuardIsNotPrevented) {
    makeHost();
    showScreen("main");
    kite::KeyboardEvent first(BACK), second(BACK);
    kite::Runtime::instance().dispatchKey(first);
    // 50 ms is inside the guard, so the second key is dropped before its code is acted on and its
    // flags stay untouched. Whoever handles the event next will see an ordinary BACK.
    advance(50);
    kite::Runtime::instance().dispatchKey(second);
    EXPECT_TRUE(first.isDefaultPrevented());
    EXPECT_FALSE(second.isDefaultPrevented());
    EXPECT_FALSE(second.isStopped());
}

TEST_F(UIDirectorTest, KeysBeforeTheHostIsKnownAreDroppedButSetTheGuard) {
    // Only init() is called, so there is no screen to pass a key to. The guard is set before the
    // host is looked for, and its timer clears it after 100 ms as usual.
    UIDirector::init("TV", "1920x1080", 1920, 1080);
    key(RIGHT);
    EXPECT_TRUE(UIDirector::keyGuard());
    advance(100);
    EXPECT_FALSE(UIDirector::keyGuard());
}

TEST_F(UIDirectorTest, KeyListenerOnlyOnTVAndFollowsToggle) {
    makeHost();
    showScreen("main");
    UIDirector::init("TV", "1920x1080", 1920, 1080); // a second attach keeps one subscription
    screenLog().clear();
    key(RIGHT);
    EXPECT_EQ(count("main:onTVRight"), 1);
    advance(100);

    UIDirector::toggle(false);
    EXPECT_FALSE(UIDirector::active());
    key(RIGHT);
    EXPECT_EQ(count("main:onTVRight"), 1);
    UIDirector::toggle(true);
    key(RIGHT);
    EXPECT_EQ(count("main:onTVRight"), 2);
    advance(100);

    UIDirector::init("iOS", "1920x1080", 1920, 1080); // set up again for another platform: no keys
    key(RIGHT);
    EXPECT_EQ(count("main:onTVRight"), 2);
    EXPECT_FALSE(UIDirector::keyGuard());
}

TEST_F(UIDirectorTest, WithABoxOpenKeysGoToTheTopBoxOnly) {
    makeHost();
    showScreen("main");
    open(UIClass::of<TestScreen<1>>(), box("lower", "box"));
    open(UIClass::of<TestScreen<2>>(), box("upper", "other"));
    // The whole log is compared below, so a hook on the lower box or on the screen would fail the
    // test as well.
    screenLog().clear();
    key(RIGHT);
    // Needed for MENU to be handled at all, since it would otherwise fall within the guard of
    // RIGHT.
    advance(100);
    key(kite::KeyCode::MENU);
    EXPECT_EQ(screenLog(), (std::vector<std::string>{"upper:onTVRight", "upper:onTVMenu"}));
}

TEST_F(UIDirectorTest, BackAndHomeCloseABoxWhileOnAScreenBackDoesNothingAndHomeQuits) {
    makeHost();
    auto main = showScreen("main");
    // Both keys must take the box off the layer within the dispatch itself, as no time is advanced
    // before the check. HOME must not ask to quit while there is a box to close.
    for (int code : {BACK, int(kite::KeyCode::HOME)}) {
        auto b = open(UIClass::of<TestScreen<1>>(), box("box", "box"));
        key(code);
        EXPECT_FALSE(onBoxLayer(b)) << code;
        EXPECT_FALSE(kite::Runtime::instance().quitRequested());
        advance(100);
    }
    key(BACK);
    EXPECT_EQ(game->currUI(), main);
    EXPECT_FALSE(kite::Runtime::instance().quitRequested());
    advance(100);
    key(kite::KeyCode::HOME);
    EXPECT_TRUE(kite::Runtime::instance().quitRequested());
}

// --- boxes ------------------------------------------------------------------------------------------

TEST_F(UIDirectorTest, FirstOpeningStopsTheScreenAndClosingTheLastBoxResumesIt) {
    makeHost();
    showScreen("main");
    screenLog().clear();
    auto b = open(UIClass::of<TestScreen<1>>(), box("box", "box"));
    EXPECT_TRUE(b->isBox());
    EXPECT_TRUE(game->box()->visible());
    EXPECT_EQ(screenLog(),
              (std::vector<std::string>{"main:stop", "box:bind", "box:startup", "box:showTVButton"}));
    ASSERT_EQ(eventsOf("box.open").size(), 1u);
    EXPECT_EQ(eventsOf("box.open")[0]["ui"], "box");

    screenLog().clear();
    UIDirector::closeBox(b);
    EXPECT_EQ(screenLog(), (std::vector<std::string>{"box:shutdown", "box:dispose", "main:resume"}));
    EXPECT_TRUE(game->box()->visible()); // emptied one by one, the layer stays visible
}

TEST_F(UIDirectorTest, CachedBoxIsShownAgainWithoutLoadingAndStopsTheScreenAsAtFirst) {
    makeHost();
    showScreen("main");
    auto cls = UIClass::of<TestScreen<1>>();
    // Reuse needs both settings: the cache flag keeps the box for its class, and autoDispose =
    // false lets it survive closing.
    auto first = open(cls, box("cached", "box", false), true);
    first->tvm().push(std::make_shared<kite::Container>(), [](kite::TouchEvent&) {});
    first->tvm().push(std::make_shared<kite::Container>(), [](kite::TouchEvent&) {});
    // Moves the focus from 0 to 1, a value that a newly made ring would not have.
    first->tvm().next();
    UIDirector::closeBox(first);
    auto inits = eventsOf("screen.init").size();

    screenLog().clear();
    // Called directly instead of through open(), which would wait and so hide a late showing. The
    // empty vars do not wipe the name given at the first opening, and "cached:bind" is missing
    // from the log because the box is not set up again.
    auto again = UIDirector::openBox(cls, {}, nullptr, true);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(onBoxLayer(again)); // at once, no load
    EXPECT_EQ(eventsOf("screen.init").size(), inits);
    EXPECT_EQ(screenLog(), (std::vector<std::string>{"main:stop", "cached:startup", "cached:showTVButton"}));
    EXPECT_EQ(again->tvm().index(), 1); // the ring keeps its focus
    EXPECT_EQ(again->uiName(), "cached");
}

TEST_F(UIDirectorTest, BoxOfTheSameNameReplacesTheOpenOne) {
    makeHost();
    showScreen("main");
    auto a = open(UIClass::of<TestScreen<1>>(), box("dialog", "box"));
    screenLog().clear();
    // The package differs on purpose, so the equal name alone decides. The old box is shut down
    // and disposed of before the new one is bound, and the screen gets neither a stop nor a resume
    // because it stays covered.
    auto b = open(UIClass::of<TestScreen<2>>(), box("dialog", "other"));
    EXPECT_FALSE(onBoxLayer(a));
    EXPECT_EQ(game->box()->numChildren(), 1);
    EXPECT_EQ(screenLog(), (std::vector<std::string>{"dialog:shutdown", "dialog:dispose", "dialog:bind",
                                                     "dialog:startup", "dialog:showTVButton"}));
    (void)b;
}

TEST_F(UIDirectorTest, BoxOfTheSamePackageAsTheTopIsRefused) {
    makeHost();
    showScreen("main");
    auto a = open(UIClass::of<TestScreen<1>>(), box("a", "box"));
    auto inits = eventsOf("screen.init").size();
    auto cls = UIClass::of<TestScreen<2>>();
    // The caller gets the box that is already on top, not null, so a returned box is not
    // necessarily the one asked for. Nothing is initialised for the refused one.
    auto result = UIDirector::openBox(cls, box("b", "box", false), nullptr, true);
    EXPECT_EQ(result, a);
    EXPECT_EQ(eventsOf("screen.init").size(), inits);
    EXPECT_EQ(game->box()->numChildren(), 1);

    // The refused box is not kept in the cache: a later cached opening makes and loads a real one.
    UIDirector::closeBox(a);
    auto b = open(cls, box("b", "box", false), true);
    EXPECT_NE(b, a);
    EXPECT_TRUE(b->isInit());
}

TEST_F(UIDirectorTest, ClosingABoxAboveAnotherResumesTheOneBelow) {
    makeHost();
    showScreen("main");
    auto lower = open(UIClass::of<TestScreen<1>>(), box("lower", "box"));
    screenLog().clear();
    auto upper = open(UIClass::of<TestScreen<2>>(), box("upper", "other"));
    EXPECT_EQ(screenLog().front(), "lower:stop"); // the box beneath is stopped, the screen not again
    screenLog().clear();
    UIDirector::closeBox(upper);
    EXPECT_EQ(screenLog().back(), "lower:resume");
    // The screen stays stopped as long as a box is left on the layer.
    EXPECT_EQ(count("main:resume"), 0);
}

TEST_F(UIDirectorTest, CloseBoxWithoutABoxClosesAllAndResumesTheScreen) {
    makeHost();
    showScreen("main");
    auto lower = open(UIClass::of<TestScreen<1>>(), box("lower", "box"));
    auto upper = open(UIClass::of<TestScreen<2>>(), box("upper", "other"));
    screenLog().clear();
    // Closing everything also hides the layer, unlike closing the last box by itself. The resume
    // comes after the boxes have gone.
    UIDirector::closeBox();
    EXPECT_EQ(game->box()->numChildren(), 0);
    EXPECT_FALSE(game->box()->visible());
    EXPECT_EQ(screenLog().back(), "main:resume");

    // A box that is not in the layer is left alone, and the screen is still resumed.
    screenLog().clear();
    UIDirector::closeBox(upper);
    EXPECT_EQ(screenLog(), (std::vector<std::string>{"main:resume"}));
}

// --- boxes whose asker goes -------------------------------------------------------------------------

TEST_F(UIDirectorTest, ABoxWhoseAskerGoesWhileItLoadsIsDroppedWithItsLoadAndNeverShows) {
    enum class Gone { BoxClosed, ScreenReplaced, Withdrawn };
    struct Case {
        const char* name;
        Gone how;
        long mainResumes; // the screen beneath goes on again, once, unless it is replaced
    };
    for (Case c :
         {Case{"its box closed", Gone::BoxClosed, 1}, Case{"its screen replaced", Gone::ScreenReplaced, 0},
          Case{"its asker withdraws it", Gone::Withdrawn, 1}}) {
        SCOPED_TRACE(c.name);
        makeHost();
        auto main = showScreen("main");
        std::shared_ptr<UI> lower;
        if (c.how == Gone::BoxClosed) lower = open(UIClass::of<TestScreen<1>>(), box("lower", "box"));
        events.clear();
        screenLog().clear();
        // Asked for by whoever takes the keys: the lower box, or else the main screen. A box asked for by
        // the main screen over the lower box stays wanted when only the lower box goes.
        std::weak_ptr<UI> dropped =
            UIDirector::openBox(UIClass::of<TestScreen<2>>(), box("dropped", "other"));
        std::shared_ptr<UI> kept;
        if (lower)
            kept =
                UIDirector::openBox(UIClass::of<TestScreen<3>>(), box("kept", "clip"), nullptr, false, main);
        EXPECT_EQ(UIDirector::pendingBoxes(), lower ? 2u : 1u);
        EXPECT_EQ(UIDirector::loadsUnderWay(), lower ? 2u : 1u);

        std::shared_ptr<UI> next;
        switch (c.how) {
        case Gone::BoxClosed:
            UIDirector::closeBox(lower);
            break;
        case Gone::ScreenReplaced:
            next = UIDirector::replaceUI(UIClass::of<TestScreen<4>>(), box("next", "box"));
            break;
        case Gone::Withdrawn:
            UIDirector::dropRequests(main);
            break;
        }
        auto drops = eventsOf("box.drop");
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0]["ui"], "dropped");
        EXPECT_EQ(drops[0]["asker"], lower ? "lower" : "main");
        EXPECT_EQ(UIDirector::pendingBoxes(), kept ? 1u : 0u);
        EXPECT_TRUE(dropped.expired()) << "the box and what it loaded are freed at once";

        // The cancelled load delivers nothing, however long the workers take.
        kite::WorkerPool::shared().waitIdle();
        ASSERT_TRUE(
            waitFor([&] { return (!kept || onBoxLayer(kept)) && (!next || game->currUI() == next); }));
        advance(1000);
        EXPECT_EQ(count("dropped:bind"), 0);
        EXPECT_EQ(count("dropped:startup"), 0);
        EXPECT_EQ(count("main:resume"), c.mainResumes);
        EXPECT_EQ(UIDirector::loadsUnderWay(), 0u);
        EXPECT_EQ(game->box()->numChildren(), kept ? 1 : 0);
        if (kept) {
            EXPECT_EQ(eventsOf("box.open").at(0)["ui"], "kept");
        }
        game.reset();
        stage.reset();
    }
}

TEST_F(UIDirectorTest, AnOldScreenStillShownWhileTheNewOneStartsAsksInVain) {
    makeHost();
    auto old = showScreen("old");
    auto loaded = [this](const std::string& package) {
        auto assets = std::make_shared<kite::AssetManager>();
        assets->enqueue(fixture(package).string());
        bool done = false;
        assets->loadQueue([&done](double r) { done = r == 1; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return assets;
    };
    auto nextAssets = loaded("other"), boxAssets = loaded("box");
    // With its package given, the new screen replaces the old one only when it is shown: until then the
    // old one is on display and takes the keys, and asks for a box.
    auto next = UIDirector::replaceUI(UIClass::of<TestScreen<2>>(), box("next", "other"), nextAssets);
    std::weak_ptr<UI> late = UIDirector::openBox(UIClass::of<TestScreen<1>>(), box("late", "box"), boxAssets);
    ASSERT_TRUE(waitFor([&] { return game->currUI() == next; }));
    advance(1000);
    EXPECT_EQ(game->box()->numChildren(), 0);
    EXPECT_EQ(count("late:startup"), 0);
    EXPECT_TRUE(late.expired());
    ASSERT_EQ(eventsOf("box.drop").size(), 1u);
    EXPECT_EQ(eventsOf("box.drop")[0]["asker"], "old");
    EXPECT_EQ(UIDirector::pendingBoxes(), 0u);
}

// --- screen changes ---------------------------------------------------------------------------------

TEST_F(UIDirectorTest, ReplaceUIRemovesTheOldScreenAtOnceUnlessItIsAPictureBookOrIntro) {
    struct Case {
        const char* oldName;
        bool staysUnderTheOverlay;
    };
    for (Case c : {Case{"主界面", false}, Case{"连环画", true}, Case{"启动动画", true}}) {
        SCOPED_TRACE(c.oldName);
        makeHost(UIClass::of<LoadingUI>());
        ASSERT_TRUE(waitFor([&] { return game->loading()->isInit(); }));
        auto old = showScreen(c.oldName);
        auto b = open(UIClass::of<TestScreen<1>>(), box("box", "box"));
        screenLog().clear();

        auto next = UIDirector::replaceUI(UIClass::of<TestScreen<2>>(), box("next", "other"));
        ASSERT_TRUE(next);
        EXPECT_NE(game->currUI(), next); // returned before it is shown
        EXPECT_TRUE(game->tip()->visible());
        EXPECT_EQ(game->tip()->getChildAt(0), game->loading());
        EXPECT_EQ(game->main()->getChildIndex(old.get()) >= 0, c.staysUnderTheOverlay);
        EXPECT_EQ(onBoxLayer(b), c.staysUnderTheOverlay);
        EXPECT_EQ(screenLog().front(), std::string(c.oldName) + ":stop");

        ASSERT_TRUE(waitFor([&] { return game->currUI() == next; }));
        EXPECT_EQ(game->main()->numChildren(), 1);
        EXPECT_EQ(game->box()->numChildren(), 0);
        EXPECT_FALSE(game->tip()->visible());
        EXPECT_EQ(count("next:startup"), 1);
    }
}

TEST_F(UIDirectorTest, ReplaceUIWithAssetsShowsNoOverlayAndRemovesTheOldScreenWhenTheNewOneShows) {
    makeHost(UIClass::of<LoadingUI>());
    ASSERT_TRUE(waitFor([&] { return game->loading()->isInit(); }));
    auto old = showScreen("old");
    auto assets = std::make_shared<kite::AssetManager>();
    assets->enqueue(fixture("other").string());
    bool loaded = false;
    // A ratio of 1 marks the end of the queue. The assets are complete before they are handed
    // over, so the change has no loading to cover.
    assets->loadQueue([&](double r) { loaded = r == 1; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));

    auto next = UIDirector::replaceUI(UIClass::of<TestScreen<2>>(), box("next", "other"), assets);
    EXPECT_FALSE(game->tip()->visible());
    // Even with loaded assets the new screen does not show within the call. The old one stays
    // current and in place until then, so there is no empty moment between them.
    EXPECT_EQ(game->currUI(), old);
    EXPECT_EQ(game->main()->getChildIndex(old.get()), 0);
    ASSERT_TRUE(waitFor([&] { return game->currUI() == next; }));
    EXPECT_EQ(game->main()->getChildIndex(old.get()), -1);
    EXPECT_EQ(next->asset(), assets);
}

TEST_F(UIDirectorTest, ReplaceUIFromTheNewScreensStartupIsRefused) {
    makeHost();
    showScreen("old");
    std::shared_ptr<UI> refused;
    bool asked = false;
    // The startup hook asks for a third screen while the change to the second is still under way.
    // `asked` and `refused` are captured by reference and declared before the call, so they
    // outlive the callback.
    auto next = UIDirector::replaceUI(
        UIClass::of<TestScreen<2>>(),
        Vars{{"name", "next"}, {"package", "other"}, {"root", "other"}, {"onStartup", [&] {
                                                                             asked = true;
                                                                             refused = UIDirector::replaceUI(
                                                                                 UIClass::of<TestScreen<3>>(),
                                                                                 box("third", "box"));
                                                                         }}});
    ASSERT_TRUE(waitFor([&] { return asked; }));
    // A refused change returns the screen already on its way in, as a refused box returns the top
    // one. The third screen never becomes current.
    EXPECT_EQ(refused, next);
    EXPECT_EQ(game->currUI(), next);
    // Without a class there is nothing to make, and the result is null.
    EXPECT_EQ(UIDirector::replaceUI(std::nullopt), nullptr);
}

} // namespace
