/*
 * Exercises screens from initialisation to disposal, then the lookup of named parts, clip
 * playback, touch gestures, background music and image loading. The test screens append their
 * life-cycle calls to a shared log, read through screenLog(), and the tests compare it as an
 * ordered list. Package conversion and image loading finish later than the call that starts them,
 * so tests that depend on them run waitFor() before asserting; clip and music tests move time on
 * with advance(). ClipTest and TouchTest put a ready screen on display in SetUp(), so their tests
 * begin where the life-cycle tests end.
 */
#include "ShellTestSupport.h"

#include "platform/audio/Sound.h"
#include "platform/display/Quad.h"

#include <algorithm>
#include <cmath>

using namespace velmi;
using namespace velmi::test;

namespace {

class UITest : public ShellTest {
protected:
    // The package name doubles as the root name, so screen("early", "box", true) asks for root
    // "box", which is the name the first test reads back from rootMc().
    static Vars screen(const std::string& name, const std::string& package, bool autoDispose) {
        return Vars{{"name", name}, {"package", package}, {"root", package}, {"autoDispose", autoDispose}};
    }
};

/// A screen that provides none of the members a screen must provide.
class BareUI : public UI {};

// --- life cycle -------------------------------------------------------------------------------------

TEST_F(UITest, ShownBeforeReadyStartsWhenTheInitialisationFinishes) {
    makeHost();
    auto ui = UI::create<TestScreen<1>>(screen("early", "box", true));
    bool completed = false;
    // The callback writes into the same log as the screen, so one list comparison can check its
    // place between bind and startup.
    ui->init(nullptr, true, [&] {
        completed = true;
        screenLog().push_back("complete");
    });
    game->main()->addChild(ui); // on display while the package still converts
    // Being on display is not enough to start the screen: nothing may be logged until the package
    // is ready.
    EXPECT_TRUE(screenLog().empty());
    ASSERT_TRUE(waitFor([&] { return completed; }));
    // bind runs before the completion callback and startup after it, so the callback finds the
    // parts bound but the screen not yet running.
    EXPECT_EQ(screenLog(),
              (std::vector<std::string>{"early:bind", "complete", "early:startup", "early:showTVButton"}));
    EXPECT_TRUE(ui->isInit());
    ASSERT_TRUE(ui->rootMc());
    EXPECT_EQ(ui->getChildAt(0), ui->rootMc());
    EXPECT_EQ(ui->rootMc()->name(), "box");
}

TEST_F(UITest, LeavingTheDisplayReArmsOrDisposes) {
    makeHost();
    for (bool autoDispose : {false, true}) {
        SCOPED_TRACE(autoDispose);
        auto ui = UI::create<TestScreen<1>>(screen("s", "box", autoDispose));
        ui->init(nullptr, true, nullptr);
        ASSERT_TRUE(waitFor([&] { return ui->isInit(); }));
        // Drops the bind entry and whatever the previous pass logged, so that the expected lists
        // can begin at startup.
        screenLog().clear();
        // Two rounds tell the modes apart. Without autoDispose each round logs startup,
        // showTVButton and shutdown, six entries in all; with it the first round ends in dispose
        // and the second adds nothing, which leaves four.
        for (int round = 0; round < 2; ++round) {
            game->main()->addChild(ui);
            game->main()->removeChild(ui);
        }
        if (autoDispose) // disposed at the first removal: the second showing starts nothing
            EXPECT_EQ(screenLog(),
                      (std::vector<std::string>{"s:startup", "s:showTVButton", "s:shutdown", "s:dispose"}));
        else
            EXPECT_EQ(screenLog(), (std::vector<std::string>{"s:startup", "s:showTVButton", "s:shutdown",
                                                             "s:startup", "s:showTVButton", "s:shutdown"}));
    }
}

TEST_F(UITest, WithoutAPackageInitCompletesAtOnceWithoutBind) {
    struct Case {
        const char* package;
        const char* root;
    };
    for (Case c : {Case{"", "box"}, Case{"box", ""}}) {
        auto ui = UI::create<TestScreen<1>>(Vars{{"name", "p"}, {"package", c.package}, {"root", c.root}});
        bool completed = false;
        // No host is made and no loop is run here, so the flag can only be set from inside init().
        // Completion is not readiness: isInit() stays false and no bind is logged.
        ui->init(nullptr, true, [&] { completed = true; });
        EXPECT_TRUE(completed) << c.package << "/" << c.root;
        EXPECT_FALSE(ui->isInit());
        EXPECT_TRUE(screenLog().empty());
    }
}

TEST_F(UITest, MissingMembersFailWithTheFixedTexts) {
    auto ui = UI::create<BareUI>();
    // Kept to build the expected texts below: each message has to begin with exactly what uiName()
    // returns.
    const std::string name = ui->uiName();
    EXPECT_NE(name.find("BareUI"), std::string::npos);
    // Turns the outcome into a string, so that a call that fails to throw shows up as "no error"
    // in the comparison. An exception that is not a logic_error passes through and fails the test.
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // The texts say that the method or property is not implemented. They are compared whole, so a
    // change of wording in UI has to be made here too.
    EXPECT_EQ(message([&] { ui->bind(); }), name + " bind()方法没有实现");
    EXPECT_EQ(message([&] { ui->startup(); }), name + " startup()方法没有实现");
    EXPECT_EQ(message([&] { ui->swfName(); }), name + " swfName属性没有实现");
    // The call without arguments gets as far as asking for the urls, and that is the member
    // reported, not bind or startup.
    EXPECT_EQ(message([&] { ui->init(); }), name + " urls属性没有实现");
}

TEST_F(UITest, DisposePurgesOnlyAnOwnedAssetManager) {
    for (bool owned : {true, false}) {
        // The test keeps its own pointer to the manager, so it can still be queried after the
        // screen is disposed.
        auto assets = std::make_shared<kite::AssetManager>();
        assets->addSound("a", kite::Sound::silent(100));
        auto ui = UI::create<TestScreen<1>>(Vars{{"name", "d"}});
        ui->init(assets, owned, nullptr);
        ui->dispose();
        // `owned` is also the expected result: true means the sound must be gone, false that a
        // manager shared with others keeps it.
        EXPECT_EQ(assets->getSound("a") == nullptr, owned) << owned;
    }
}

// --- named parts ------------------------------------------------------------------------------------

TEST_F(UITest, GetItemSearchesThreeLevelsLevelByLevel) {
    using kite::Container;
    auto named = [](const std::string& name) {
        auto c = std::make_shared<Container>();
        c->setName(name);
        return c;
    };
    auto ui = UI::create<TestScreen<1>>();
    // content ─ a ─ a1 ─ a11 ─ "deep4"       (4 levels: out of reach)
    //         │      └ "n" (level 3, under a's first child)
    //         ├ b ─ "n" (level 2, second container)
    //         ├ c ─ "m" (level 2)
    //         └ "m" (level 1, after c)
    auto content = named("content");
    auto a = named("a"), a1 = named("a1"), a11 = named("a11"), b = named("b"), c = named("c");
    auto nDeep = named("n"), nB = named("n"), mC = named("m"), mTop = named("m"), deep4 = named("deep4");
    auto onlyDeep = named("only3");
    // The order of adding matters. A depth-first search would meet the "n" under a1 before the one
    // in b, and the "m" in c before the one directly in content, so the first two lookups below
    // fail unless whole levels are searched in turn.
    content->addChild(a);
    a->addChild(a1);
    a1->addChild(a11);
    a11->addChild(deep4);
    a1->addChild(nDeep);
    a1->addChild(onlyDeep);
    content->addChild(b);
    b->addChild(nB);
    content->addChild(c);
    c->addChild(mC);
    content->addChild(mTop);

    EXPECT_EQ(ui->getItem("m", content), mTop);         // level 1 before level 2
    EXPECT_EQ(ui->getItem("n", content), nB);           // level 2 before level 3, whatever the child order
    EXPECT_EQ(ui->getItem("only3", content), onlyDeep); // level 3 when nothing above
    EXPECT_EQ(ui->getItem("a11", content), a11);
    EXPECT_EQ(ui->getItem("deep4", content), nullptr);
    EXPECT_EQ(ui->getItem("", content), nullptr);
    // A Quad is no container, so there is nothing below it to search; the answer is null and not
    // an error.
    EXPECT_EQ(ui->getItem("m", std::make_shared<kite::Quad>(1, 1, 0)), nullptr);
    EXPECT_EQ(ui->getItem("m"), nullptr); // no root clip yet

    // x1 and x2 lie at the same depth, so depth cannot decide between them and only the order of
    // their parents is left.
    auto twin1 = named("t1"), twin2 = named("t2"), x1 = named("x"), x2 = named("x");
    auto level = named("level");
    level->addChild(twin1);
    level->addChild(twin2);
    twin1->addChild(x1);
    twin2->addChild(x2);
    EXPECT_EQ(ui->getItem("x", level), x1); // on one level the first container wins
}

// --- clips ------------------------------------------------------------------------------------------

class ClipTest : public UITest {
protected:
    // The screen is shown from its own init callback, and the wait ends when the game reports it
    // as current. Only then is the clip looked up. A failed ASSERT in SetUp() keeps the test body
    // from running, so the tests can use `mc` without a null check.
    void SetUp() override {
        UITest::SetUp();
        makeHost();
        ui = UI::create<TestScreen<1>>(screen("clips", "clip", false));
        ui->init(nullptr, true, [this] { game->showUI(ui); });
        ASSERT_TRUE(waitFor([&] { return game->currUI() == ui; }));
        mc = ui->getClip("mcTen");
        ASSERT_TRUE(mc);
        // The frame numbers in the tests below rely on this length: 5 and 8 lie inside the clip,
        // and 10 is its last frame.
        ASSERT_EQ(mc->totalFrames(), 10);
    }
    std::shared_ptr<TestScreen<1>> ui;
    std::shared_ptr<kite::MovieClip> mc;
};

TEST_F(ClipTest, PlayMcToFrameStopsOnItsEndAndIgnoresASecondCall) {
    std::vector<std::string> calls;
    // Hidden on purpose, to show that starting a play makes the clip visible again.
    mc->setVisible(false);
    // The jump to the start frame happens inside the call: frame 2 is read below before any time
    // has passed.
    ui->playMcToFrame(
        mc, [&] { calls.push_back("first@" + std::to_string(mc->currentFrame())); }, 2, 5);
    EXPECT_TRUE(mc->visible());
    EXPECT_EQ(mc->currentFrame(), 2);
    // Comes while the first play is still under way. Were it accepted, the clip would go back to
    // frame 1 and end on 8, and "second" would be logged.
    ui->playMcToFrame(
        mc, [&] { calls.push_back("second"); }, 1, 8);
    advance(1000);
    // The callback reads the frame itself, so "first@5" shows that the clip already stands on its
    // end frame when the callback runs, and the single entry that it runs once.
    EXPECT_EQ(calls, (std::vector<std::string>{"first@5"}));
    EXPECT_EQ(mc->currentFrame(), 5);
    EXPECT_FALSE(mc->isPlaying());
}

TEST_F(ClipTest, PlayMcToFrameFromItsOwnEndCallbackIsIgnored) {
    int ends = 0;
    bool again = false;
    ui->playMcToFrame(
        mc,
        [&] {
            ++ends;
            // During the end callback the finished play still counts as running, so this call is
            // dropped like any other second call. That keeps a callback from restarting the clip
            // under the code that is just ending it: the frame stays 3.
            ui->playMcToFrame(
                mc, [&] { again = true; }, 1, 10);
        },
        1, 3);
    advance(1000);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(again);
    EXPECT_EQ(mc->currentFrame(), 3);
    // The play is forgotten once its callback has returned, which is what lets the next one start.
    EXPECT_FALSE(ui->isPlayingToFrame(mc.get()));

    // Afterwards a new play runs, and an end beyond the last frame stops on the last frame.
    ui->playMc(mc, [&] { again = true; });
    advance(1000);
    // `again` was checked to be false above, so only the new play can have set it.
    EXPECT_TRUE(again);
    EXPECT_EQ(mc->currentFrame(), 10);
}

TEST_F(ClipTest, ResetAndLoop) {
    ui->loopMc(mc, 12);
    EXPECT_TRUE(mc->isPlaying());
    EXPECT_TRUE(mc->loop());
    EXPECT_DOUBLE_EQ(mc->fps(), 12);
    // One second at 12 frames per second is more than the clip's ten frames, so it has run past
    // its end and is still looping when the reset comes.
    advance(1000);
    ui->resetMc(mc, true, true);
    EXPECT_EQ(mc->currentFrame(), 1);
    EXPECT_FALSE(mc->isPlaying());
    EXPECT_TRUE(mc->visible());
    // The clip itself takes touches while its children do not, so a touch lands on the clip as a
    // whole and not on one of its parts.
    EXPECT_TRUE(mc->touchable());
    EXPECT_FALSE(mc->touchableChildren());
}

// --- touch ------------------------------------------------------------------------------------------

class TouchTest : public UITest {
protected:
    // The target covers x 400 to 1400 and y 100 to 900. The touches below begin at (800, 500),
    // inside it, while some of them end outside, at x 300 or 200.
    void SetUp() override {
        UITest::SetUp();
        makeHost();
        ui = UI::create<TestScreen<1>>(screen("touch", "box", false));
        ui->init(nullptr, true, [this] { game->showUI(ui); });
        ASSERT_TRUE(waitFor([&] { return game->currUI() == ui; }));
        target = std::make_shared<kite::Quad>(1000, 800, 0x336699);
        target->setX(400);
        target->setY(100);
        ui->addChild(target);
    }
    // Puts tap and swipe on one object, so that each touch has to be decided as one or the other.
    // The swipe entry keeps both direction values, which lets the tests check axis and sign.
    void attachBoth(const std::shared_ptr<kite::DisplayObject>& on) {
        ui->attachTouchEvent(on, [this](kite::TouchEvent&) { log.push_back("tap"); });
        ui->attachSwipeEvent(on, [this](kite::TouchEvent&, int ox, int oy) {
            log.push_back("swipe " + std::to_string(ox) + "," + std::to_string(oy));
        });
    }
    std::shared_ptr<TestScreen<1>> ui;
    std::shared_ptr<kite::Quad> target;
    std::vector<std::string> log;
};

TEST_F(TouchTest, TapOrSwipeByTheDistanceBetweenBeganAndEnded) {
    attachBoth(target);
    struct Case {
        double dx, dy;
        const char* expect;
    };
    // A distance of 50 makes a swipe: (30, 40) is exactly 50 and swipes, (30, 39.9) is about 49.9
    // and taps. The longer axis gives the direction, and a tie such as (40, 40) goes to the
    // vertical. The sign is opposite to the movement: 200 to the right gives -1,0.
    const Case cases[] = {
        {0, 0, "tap"},           {49, 0, "tap"},          {30, 39.9, "tap"},       {50, 0, "swipe -1,0"},
        {30, 40, "swipe 0,-1"},  {40, 40, "swipe 0,-1"},  {-40, -40, "swipe 0,1"}, {200, 0, "swipe -1,0"},
        {-200, 10, "swipe 1,0"}, {10, 200, "swipe 0,-1"}, {0, -200, "swipe 0,1"},
    };
    for (const Case& c : cases) {
        log.clear();
        touch(800, 500, 800 + c.dx, 500 + c.dy);
        // Comparing the whole list also shows that a touch never fires both handlers.
        EXPECT_EQ(log, (std::vector<std::string>{c.expect})) << c.dx << "," << c.dy;
    }
}

TEST_F(TouchTest, InnerTapTargetInsideAStageWideSwipeTarget) {
    std::shared_ptr<kite::DisplayObject> stageObject = stage;
    ui->attachSwipeEvent(stageObject, [this](kite::TouchEvent&, int ox, int) {
        log.push_back("stage " + std::to_string(ox));
    });
    ui->attachTouchEvent(target, [this](kite::TouchEvent&) { log.push_back("card tap"); });
    // Moves 200 to the left, so the swipe on the stage answers with 1 and the tap on the target
    // stays silent. The second touch moves only 10 and goes the other way round.
    touch(800, 500, 600, 500);
    EXPECT_EQ(log, (std::vector<std::string>{"stage 1"}));
    log.clear();
    touch(800, 500, 810, 500);
    EXPECT_EQ(log, (std::vector<std::string>{"card tap"}));
}

TEST_F(TouchTest, TouchesOutsideTheScreenAreNotSeen) {
    std::shared_ptr<kite::DisplayObject> stageObject = stage;
    ui->attachSwipeEvent(stageObject, [this](kite::TouchEvent&, int, int) { log.push_back("swipe"); });
    auto cover = std::make_shared<kite::Quad>(1920, 1080, 0);
    game->box()->addChild(cover); // something over the screen, not inside it
    game->box()->setVisible(true);
    // A move of 500 would be a swipe if it were seen. It begins on the cover, which belongs to the
    // game's box and not to the screen, so even a handler on the stage gets nothing.
    touch(800, 500, 300, 500);
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchTest, AnObjectWithAnotherListenerGetsNoDispatcher) {
    // Has to be added before attachBoth(), which then finds the object already listened to and
    // leaves it alone. Both gestures are tried below, a tap without movement and a swipe of 600.
    target->addEventListener(kite::EventType::TOUCH, [](kite::Event&) {});
    attachBoth(target);
    touch(800, 500, 800, 500);
    touch(800, 500, 200, 500);
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchTest, DetachLeavesTheFocusRingAndPlainListenersSeeEverything) {
    ui->attachTouchEvent(
        target,
        [this](kite::TouchEvent& e) {
            // Goes through all touches of the event, so the log is the same whether the phases
            // come in one event or in several.
            for (const auto& t : e.touches())
                log.push_back(kite::toString(t.phase));
        },
        true);
    // Takes away the touch route only. The handler was attached with a last argument of true and
    // is still reached by tvm().click().
    ui->detachTouchEvent(target);
    touch(800, 500, 800, 500);
    EXPECT_TRUE(log.empty());
    ui->tvm().click();
    EXPECT_EQ(log, (std::vector<std::string>{"began", "ended"}));

    log.clear();
    // attachEvent() does no sorting into tap and swipe: a move of 400 arrives as its three phases,
    // the moved one included.
    ui->attachEvent(target,
                    [this](kite::TouchEvent& e) { log.push_back(kite::toString(e.touches()[0].phase)); });
    touch(800, 500, 1200, 500);
    EXPECT_EQ(log, (std::vector<std::string>{"began", "moved", "ended"}));
    ui->detachEvent(target);
    touch(800, 500, 800, 500);
    // The log was not cleared, so a count that is still 3 means the detached listener added
    // nothing.
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(TouchTest, AStageRegistrationDoesNotOutliveItsScreen) {
    {
        // This extra strong pointer must end with the block. Living on in the test, it would keep
        // the stage alive and weakStage could not expire.
        std::shared_ptr<kite::DisplayObject> stageObject = stage;
        ui->attachSwipeEvent(stageObject, [this](kite::TouchEvent&, int, int) { log.push_back("swipe"); });
    }
    // Dropped while on display, the stage, the host and the screen go together: no cycle holds them.
    std::weak_ptr<UI> weakUi = ui;
    std::weak_ptr<kite::Stage> weakStage = stage;
    // The fixture's own strong pointers go one by one; if an object outlived them, something
    // inside would still be holding it.
    target.reset();
    ui.reset();
    game.reset();
    stage.reset();
    EXPECT_TRUE(weakUi.expired());
    EXPECT_TRUE(weakStage.expired());

    // A screen that goes while the stage stays takes its listener with it.
    stage = std::make_shared<kite::Stage>(100, 100);
    auto other = UI::create<TestScreen<2>>();
    std::shared_ptr<kite::DisplayObject> stageObject = stage;
    other->attachSwipeEvent(stageObject, [](kite::TouchEvent&, int, int) {});
    EXPECT_TRUE(stage->hasEventListener(kite::EventType::TOUCH));
    // The stage stays alive here, so a listener left behind could later call into a screen that is
    // gone.
    other.reset();
    EXPECT_FALSE(stage->hasEventListener(kite::EventType::TOUCH));
}

// --- sounds -----------------------------------------------------------------------------------------

TEST_F(UITest, BackgroundMusicFollowsTheWantedFlagThroughStopAndResume) {
    auto assets = std::make_shared<kite::AssetManager>();
    // A minute long, so that the pass does not end by itself during the test.
    assets->addSound("a_bg", kite::Sound::silent(60000));
    auto ui = UI::create<TestScreen<1>>(Vars{{"name", "music"}});
    ui->init(assets, false, nullptr);
    // Starts made now; each pass also queues the next one behind it, to start at its end.
    auto plays = [&] {
        // A queued pass has a start time later than the moment it was asked for, and the
        // comparison leaves it out of the count.
        return std::count_if(audio->plays().begin(), audio->plays().end(),
                             [](const auto& p) { return p.startAt <= p.time; });
    };

    // The sound is found under the bare file name: folder and extension are dropped, and "a_bg"
    // remains.
    ui->playBackgroundMp3("assets/sound/a_bg.mp3");
    ASSERT_EQ(plays(), 1);
    ui->playBackgroundMp3("assets/sound/a_bg.mp3"); // running: only the flag
    EXPECT_EQ(plays(), 1);
    advance(1000);
    ui->stop();
    EXPECT_FALSE(ui->backgroundPlayer()->running());
    ui->resume();
    ASSERT_EQ(plays(), 2);
    // Searched from the back for the latest real start, as a queued pass may stand behind it. The
    // ASSERT above guarantees a match, so the iterator can be dereferenced.
    const auto resumed = std::find_if(audio->plays().rbegin(), audio->plays().rend(),
                                      [](const auto& p) { return p.startAt <= p.time; });
    EXPECT_NEAR(resumed->startMs, 1000, 1); // continues where it stopped

    // Pausing clears the wanted flag, which stop() leaves set. That is why resume() started the
    // music above and does not do so now.
    ui->pauseBackgroundMp3();
    EXPECT_FALSE(ui->backgroundMusicWanted());
    ui->stop();
    ui->resume();
    EXPECT_EQ(plays(), 2);
    EXPECT_FALSE(ui->backgroundPlayer()->running());
}

TEST_F(UITest, InfoAppFileAndExit) {
    auto ui = UI::create<TestScreen<1>>(Vars{{"name", "misc"}});
    // Assigning through the reference must change the contents and not the object, so that a
    // pointer taken earlier stays valid.
    Vars* first = &ui->info();
    ui->info() = Vars{{"k", 1}};
    EXPECT_EQ(&ui->info(), first);
    EXPECT_EQ(ui->info().integer("k"), 1);

    UIDirector::init("TV", "1920x1080", 1920, 1080);
    EXPECT_EQ(UI::appFile("assets/ui/{0}/loading"), (sourceDir() / "assets/ui/1920x1080/loading").string());
    // A second init() replaces the size text that stands in for {0}; paths without the placeholder
    // are the same for every size.
    UIDirector::init("TV", "2048x1536", 2048, 1536);
    EXPECT_EQ(UI::appFile("assets/card.xml"), (sourceDir() / "assets/card.xml").string());
    EXPECT_EQ(UI::appFile("assets/ui/{0}/main"), (sourceDir() / "assets/ui/2048x1536/main").string());

    ui->close(); // not a box: nothing
    EXPECT_FALSE(kite::Runtime::instance().quitRequested());
    ui->exit();
    EXPECT_TRUE(kite::Runtime::instance().quitRequested());
}

TEST_F(UITest, LoadIMGFillsItsContainerOnceLoaded) {
    auto ui = UI::create<TestScreen<1>>(Vars{{"name", "img"}});
    auto holder = ui->loadIMG("assets/ui/qrcode.jpg", 120, 90);
    // The container is returned at once and is still empty; the caller can place it before the
    // image has arrived.
    EXPECT_EQ(holder->numChildren(), 0);
    ASSERT_TRUE(waitFor([&] { return holder->numChildren() == 1; }));
    auto image = holder->getChildAt(0);
    EXPECT_EQ(image->name(), "qrcode");
    // The image takes the size asked for in the call, and its name above is the file name without
    // its extension.
    EXPECT_DOUBLE_EQ(image->width(), 120);
    EXPECT_DOUBLE_EQ(image->height(), 90);

    auto missing = ui->loadIMG("assets/ui/none.jpg", 10, 10);
    // The condition is never true, so the loop runs for the full 300.
    loop->runUntil([] { return false; }, 300); // the failed load has nothing to show for itself
    EXPECT_EQ(missing->numChildren(), 0);
}

} // namespace
