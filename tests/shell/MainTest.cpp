// Start-up and the application's life cycle: the stage size, the splash picture and bar, the first load,
// the main screen put up, and deactivation and activation.

#include "views/ShellTestSupport.h"

#include "Main.h"
#include "platform/assets/WorkerPool.h"
#include "utils/App.h"
#include "views/ExitUI.h"
#include "views/ProgressBar.h"

#include <cstdlib>

using namespace velmi;
using namespace velmi::test;

namespace {

// Runs the whole application object. It is not created in SetUp, because the screen size, the
// desktop flag and the install folder have to be in place before Main::create() reads them.
class MainTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The start-up report goes nowhere: a closed local port answers at once.
        setenv("VELMI_AMF_GATEWAY", "http://127.0.0.1:9/Gateway.aspx", 1);
    }
    void TearDown() override {
        // Not every test launches, so app may be null here. The game is settled while the
        // application still exists, and the base class cleans up only after the application is
        // gone.
        if (app) settle(app->game());
        app.reset();
        unsetenv("VELMI_AMF_GATEWAY");
        App::setASPECT(App::ASPECT_1920X1080);
        ShellTest::TearDown();
    }
    // Writes the screen into the runtime's capabilities first and creates the application
    // afterwards, since the stage size is worked out from them during creation.
    void launch(int screenWidth, int screenHeight, bool desktop = true) {
        auto& caps = kite::Runtime::instance().capabilities();
        caps.screenWidth = screenWidth;
        caps.screenHeight = screenHeight;
        caps.isDesktop = desktop;
        app = Main::create();
    }
    /// Launches on a 16:9 screen and waits until the main screen is shown.
    void launchToMenu(bool desktop = true) {
        launch(1920, 1080, desktop);
        // game() is null until the load has ended, so it is tested before currUI() is asked for.
        ASSERT_TRUE(waitFor([&] { return app->game() && app->game()->currUI() == app->ui(); }));
    }
    /// Position of the first event of `kind` (with label `label` for analytics), or -1.
    long indexOf(const std::string& kind, const std::string& label = "") const {
        // The label is compared with both "label" and "ui", so one helper finds analytics events
        // and screen events alike. An empty label accepts the first event of the kind.
        for (std::size_t i = 0; i < events.size(); ++i) {
            // value() with a default copes with events that lack the field, where a plain lookup
            // would not.
            if (events[i].value("kind", "") != kind) continue;
            if (label.empty() || events[i].value("label", "") == label || events[i].value("ui", "") == label)
                return long(i);
        }
        return -1;
    }
    std::shared_ptr<Main> app;
};

TEST_F(MainTest, StageSizeByTheScreensProportions) {
    struct Case {
        double width, height;
        int stageWidth;
        const char* aspect;
    };
    // The border is the ratio 13:9, about 1.444, which itself still counts as tall. 1301 by 900 is
    // about 1.446 and gets the wide stage, as does 16:10 with 1.6; portrait 1080 by 1920 is 0.5625
    // and gets the tall one.
    const Case cases[] = {
        {1024, 768, 2048, "2048x1536"},  {2048, 1536, 2048, "2048x1536"},
        {1920, 1080, 1920, "1920x1080"}, {1300, 900, 2048, "2048x1536"}, // exactly 13:9
        {1301, 900, 1920, "1920x1080"},                                  // just above
        {1080, 1920, 2048, "2048x1536"},                                 // portrait
        {1920, 1200, 1920, "1920x1080"},                                 // 16:10
    };
    for (const Case& c : cases) {
        auto size = Main::stageSizeFor(c.width, c.height);
        EXPECT_EQ(size.width, c.stageWidth) << c.width << "x" << c.height;
        // Only two stages exist here, so the width decides the height: 2048 goes with 1536 and
        // 1920 with 1080.
        EXPECT_EQ(size.height, c.stageWidth == 2048 ? 1536 : 1080);
        EXPECT_EQ(size.aspect, c.aspect);
    }
}

TEST_F(MainTest, SixteenByTenScreenGetsTheWideStageInACentredViewport) {
    launch(1920, 1200);
    EXPECT_EQ(app->stageWidth, 1920);
    EXPECT_EQ(app->stageHeight, 1080);
    EXPECT_EQ(App::ASPECT(), "1920x1080");
    EXPECT_EQ(UIDirector::aspect(), "1920x1080");
    EXPECT_EQ(UIDirector::height(), 1080);
    // The stage fits the width at scale 1 and needs 1080 of the 1200 rows. The 120 left over are
    // split evenly, which puts the viewport at y = 60.
    kite::Rect vp = app->framework()->viewport();
    EXPECT_DOUBLE_EQ(vp.x, 0);
    EXPECT_DOUBLE_EQ(vp.y, 60);
    EXPECT_DOUBLE_EQ(vp.width, 1920);
    EXPECT_DOUBLE_EQ(vp.height, 1080);
    EXPECT_EQ(app->framework()->stage()->stageWidth(), 1920);
    EXPECT_FALSE(app->framework()->multiTouchEnabled());
    EXPECT_EQ(app->framework()->antiAliasing(), 2);

    auto start = eventsOf("app.start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]["bundleId"], "com.orvale.velmi");
    EXPECT_EQ(start[0]["aspect"], "1920x1080");
    EXPECT_EQ(start[0]["viewport"]["y"], 60);
}

TEST_F(MainTest, FourByThreeScreenGetsTheTallStage) {
    // 1024 by 768 is 4:3, about 1.333 and so below 13:9. The small screen still gets the full 2048
    // by 1536 stage.
    launch(1024, 768);
    EXPECT_EQ(app->stageWidth, 2048);
    EXPECT_EQ(app->stageHeight, 1536);
    EXPECT_EQ(App::ASPECT(), "2048x1536");
    EXPECT_EQ(UIDirector::width(), 2048);
    ASSERT_TRUE(app->progressBar());
    // The bar starts 10 above the stage's lower edge: 1536 - 10 = 1526 here, and 1080 - 10 = 1070
    // on the wide stage.
    EXPECT_DOUBLE_EQ(app->progressBar()->y(), 1526);
    EXPECT_DOUBLE_EQ(app->progressBar()->width(), 2048);
    ASSERT_TRUE(app->splash());
    EXPECT_DOUBLE_EQ(app->splash()->width(), 2048); // the channel picture of the tall stage
}

TEST_F(MainTest, StartUpLoadsTheMainScreenShowsItAndRemovesTheSplash60msLater) {
    launch(1920, 1080);
    auto overlay = app->framework()->nativeOverlay();
    ASSERT_TRUE(app->splash());
    ASSERT_TRUE(app->progressBar());
    EXPECT_EQ(overlay->getChildIndex(app->splash().get()), 0);
    EXPECT_EQ(overlay->getChildIndex(app->progressBar().get()), 1);
    EXPECT_DOUBLE_EQ(app->progressBar()->ratio(), 0);
    EXPECT_DOUBLE_EQ(app->progressBar()->y(), 1070);
    EXPECT_FALSE(overlay->touchable());
    EXPECT_TRUE(kite::Runtime::instance().keepAwake());

    ASSERT_TRUE(waitFor([&] { return app->game() && app->game()->currUI() == app->ui(); }));
    EXPECT_EQ(UIDirector::host(), app->game());
    ASSERT_TRUE(app->game()->loading());
    ASSERT_TRUE(app->game()->waiting());
    EXPECT_DOUBLE_EQ(app->progressBar()->ratio(), 1); // full through the conversion
    EXPECT_EQ(overlay->numChildren(), 2);

    // The analytics events frame the load; the second comes after the main screen's init began.
    long begun = indexOf("analytics", "开始加载主界面");
    long init = indexOf("screen.init", "主界面");
    long loaded = indexOf("analytics", "加载主界面完成");
    ASSERT_GE(begun, 0);
    EXPECT_LT(begun, init);
    EXPECT_LT(init, loaded);
    EXPECT_EQ(indexOf("splash.removed"), -1);

    advance(59);
    EXPECT_EQ(overlay->numChildren(), 2);
    advance(2);
    EXPECT_EQ(overlay->numChildren(), 0);
    EXPECT_FALSE(app->splash());
    EXPECT_FALSE(app->progressBar());
    EXPECT_EQ(eventsOf("splash.removed").size(), 1u);
}

// The splash picture decoded while the window's renderer was made is the constructor's, at once; one
// decoded for the other aspect is not used, and the constructor's own decoding comes later, on a worker.
TEST_F(MainTest, TheSplashDecodedAheadForThisScreenIsTakenAtOnce) {
    struct Case {
        int aheadWidth, aheadHeight;
        bool pixelsAtOnce;
    };
    for (const Case& c : {Case{1920, 1080, true}, Case{2048, 1536, false}}) {
        Main::prefetchSplash(c.aheadWidth, c.aheadHeight);
        kite::WorkerPool::shared().waitIdle();
        launch(1920, 1080);
        ASSERT_TRUE(app->splash());
        const auto& source = app->splash()->texture()->source();
        EXPECT_EQ(source->hasPixels(), c.pixelsAtOnce) << c.aheadWidth;
        EXPECT_DOUBLE_EQ(app->splash()->width(), 1920);
        ASSERT_TRUE(waitFor([&] { return source->hasPixels(); }));
        settle(app->game());
        app.reset();
    }
}

TEST_F(MainTest, WithoutTheChannelPictureTheLogoIsTheSplashAndAFailedPackageEndsTheProgram) {
    // Has to come before the launch, because the splash picture is chosen while the application is
    // created. The size of 8 by 4 below tells the logo from a stage-wide channel picture.
    kite::Runtime::instance().setInstallDir(fixture("install-logo"));
    launch(1920, 1080);
    ASSERT_TRUE(app->splash());
    EXPECT_DOUBLE_EQ(app->splash()->width(), 8);
    EXPECT_DOUBLE_EQ(app->splash()->height(), 4);
    // Nothing of the main screen's package is there: the load ends, and rather than a splash that
    // stays for good the program says why and quits with status 1.
    ASSERT_TRUE(waitFor([&] { return kite::Runtime::instance().quitRequested(); }));
    EXPECT_EQ(kite::Runtime::instance().exitStatus(), 1);
    auto fails = eventsOf("app.fail");
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0]["reason"],
              "the main screen's package is damaged: no animation description was loaded");
    EXPECT_FALSE(app->game());
    app.reset(); // the overlays' packages are missing too: nothing to wait for
}

TEST_F(MainTest, HomeEndsTheProgramWhileTheMainScreenLoads) {
    launch(1920, 1080);
    // Makes sure the key arrives during the load, before there is a host.
    ASSERT_FALSE(app->game());
    key(kite::KeyCode::HOME);
    EXPECT_TRUE(kite::Runtime::instance().quitRequested());
    // Leaving by key is a normal end with status 0, unlike the failed package, which quits with 1.
    EXPECT_EQ(kite::Runtime::instance().exitStatus(), 0);
}

TEST_F(MainTest, DeactivateStopsOnlyTheCurrentScreenAndActivateResumesIt) {
    // Launched as a non-desktop device, because a desktop does not follow deactivation at all.
    launchToMenu(false);
    auto box = UIDirector::openBox(UIClass::of<ExitUI>(), {}, nullptr, true);
    ASSERT_TRUE(waitFor([&] { return app->game()->box()->numChildren() == 1; }));
    // 200 ms is well past the 60 ms after which the splash goes. The log is emptied afterwards, so
    // that the stop found below can only come from the deactivation.
    advance(200);
    events.clear();

    kite::Runtime::instance().dispatchDeactivate();
    auto stops = eventsOf("screen.stop");
    // Exactly one stop, and it names the main screen: the open box is not stopped with it.
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["ui"], "主界面");
    EXPECT_FALSE(kite::Runtime::instance().keepAwake());
    EXPECT_FALSE(app->framework()->isStarted());
    EXPECT_FALSE(UIDirector::active());
    key(kite::KeyCode::BACK);
    EXPECT_TRUE(eventsOf("key.hook").empty()); // keys are not listened for
    // The box is still open after BACK. The same key closes it at the end of the test, once
    // activation has brought the key handling back.
    EXPECT_EQ(app->game()->box()->numChildren(), 1);

    kite::Runtime::instance().dispatchActivate();
    auto resumes = eventsOf("screen.resume");
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_EQ(resumes[0]["ui"], "主界面");
    EXPECT_TRUE(app->ui()->backgroundPlayer()->running()); // the music plays on under the box
    EXPECT_TRUE(kite::Runtime::instance().keepAwake());
    EXPECT_TRUE(app->framework()->isStarted());
    EXPECT_TRUE(UIDirector::active());
    key(kite::KeyCode::BACK);
    EXPECT_EQ(app->game()->box()->numChildren(), 0);
}

TEST_F(MainTest, OnADesktopActivationIsNotFollowed) {
    launchToMenu(true);
    events.clear();
    // The same call as on a device, but here no screen is stopped and the framework keeps running.
    kite::Runtime::instance().dispatchDeactivate();
    EXPECT_TRUE(eventsOf("screen.stop").empty());
    EXPECT_TRUE(app->framework()->isStarted());
}

TEST_F(MainTest, OnlyThePortraitOrientationsAreCancelled) {
    launch(1920, 1080);
    struct Case {
        const char* orientation;
        bool cancelled;
    };
    for (Case c : {Case{"default", true}, Case{"upsideDown", true}, Case{"rotatedRight", false},
                   Case{"rotatedLeft", false}}) {
        OrientationChange change{c.orientation};
        // The handler is called directly. It refuses a change by setting defaultPrevented on the
        // object it is given, and the change starts out not prevented.
        app->onOrientationChange(change);
        EXPECT_EQ(change.defaultPrevented, c.cancelled) << c.orientation;
    }
}

TEST_F(MainTest, OrientationChangesFromTheRuntimeReachTheHandlerExceptOnADesktop) {
    for (bool desktop : {false, true}) {
        SCOPED_TRACE(desktop ? "desktop" : "device");
        launch(1920, 1080, desktop);
        for (const char* orientation : {"upsideDown", "rotatedLeft"}) {
            OrientationChange change{orientation};
            kite::Runtime::instance().dispatchOrientation(change);
            EXPECT_EQ(change.defaultPrevented, !desktop && std::string(orientation) == "upsideDown")
                << orientation;
        }
        app.reset(); // its handler goes with it
    }
}

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two.
double luminance(std::uint32_t rgb) {
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(((rgb >> 16) & 0xFF) / 255.0) + 0.7152 * channel(((rgb >> 8) & 0xFF) / 255.0) +
           0.0722 * channel((rgb & 0xFF) / 255.0);
}
double contrast(std::uint32_t a, std::uint32_t b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ProgressBar, TheBarStandsOutFromItsOpaqueTrack) {
    auto bar = ProgressBar::create(1920, 10);
    auto track = std::dynamic_pointer_cast<kite::Quad>(bar->getChildAt(0));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->alpha(), 1) << "nothing of the splash shows through the track";
    for (std::uint32_t colour : {0xEEEEEEu, 0x00FF00u}) // both ends of the bar's gradient
        EXPECT_GE(contrast(colour, ProgressBar::TRACK_COLOR), 3) << std::hex << colour;
    // Full, the bar still lies inside the track, so that the track is all that meets the splash.
    bar->setRatio(1);
    kite::Rect filled = bar->getChildAt(1)->getBounds(bar.get());
    EXPECT_GE(filled.x, 1);
    EXPECT_GE(filled.y, 1);
    EXPECT_LE(filled.x + filled.width, 1919);
    EXPECT_LE(filled.y + filled.height, 9);
}

// Needs no application, so it does without the fixture. Values outside 0 to 1 are cut to the
// nearer end: -1 shows 0 and 1.5 shows 1.
TEST(ProgressBar, RatioIsTheBarsClampedHorizontalScale) {
    auto bar = ProgressBar::create(1920, 10);
    EXPECT_DOUBLE_EQ(bar->width(), 1920);
    EXPECT_DOUBLE_EQ(bar->height(), 10);
    EXPECT_FALSE(bar->touchable());
    struct Case {
        double value, shown;
    };
    for (Case c : {Case{0.25, 0.25}, Case{-1, 0}, Case{1.5, 1}, Case{1, 1}, Case{0, 0}}) {
        bar->setRatio(c.value);
        EXPECT_DOUBLE_EQ(bar->ratio(), c.shown) << c.value;
    }
}

} // namespace
