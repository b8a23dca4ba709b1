/*
 * Checks the two overlays that report progress, one drawing it as a bar and a percentage, the
 * other only keeping the number. Each overlay is initialised on its own, waited for and then put
 * on the tip layer, since its parts can be read only after its package has been converted.
 */
#include "ShellTestSupport.h"

#include "utils/App.h"
#include "views/LoadingUI.h"
#include "views/WaitingUI.h"

using namespace velmi;
using namespace velmi::test;

namespace {

// Shares the one helper that takes an overlay from creation to display.
class OverlayTest : public ShellTest {
protected:
    /// An overlay that converted its own package and is on display on the tip layer.
    template <typename T> std::shared_ptr<T> shown() {
        auto overlay = UI::create<T>();
        overlay->init();
        // Conversion finishes on a later turn of the loop, so the overlay is added only once it
        // reports being ready.
        EXPECT_TRUE(waitFor([&] { return overlay->isInit(); }));
        game->tip()->addChild(overlay);
        game->tip()->setVisible(true);
        return overlay;
    }
};

TEST_F(OverlayTest, LoadingShowsTheClampedRatioAsFrameAndPercent) {
    makeHost();
    auto loading = shown<LoadingUI>();
    ASSERT_TRUE(loading->mcPercent());
    ASSERT_TRUE(loading->txtPercent());
    ASSERT_EQ(loading->mcPercent()->totalFrames(), 100);
    EXPECT_EQ(loading->mcPercent()->currentFrame(), 1);
    EXPECT_EQ(loading->txtPercent()->text(), "0%");

    struct Case {
        double value;
        int frame;
        const char* text;
        double readBack;
    };
    // The frame is the whole percentage, cut off and not rounded, and held between 1 and 100. So
    // 0.999 gives frame 99, while 0 and -0.5 give frame 1. The ratio read back is the frame over
    // 100, which is why 0 comes back as 0.01 although the text says 0%.
    const Case cases[] = {
        {0.5, 50, "50%", 0.5}, {0, 1, "0%", 0.01},    {0.999, 99, "99%", 0.99},
        {1, 100, "100%", 1},   {-0.5, 1, "0%", 0.01}, {1.5, 100, "100%", 1},
    };
    for (const Case& c : cases) {
        loading->setRatio(c.value);
        EXPECT_EQ(loading->mcPercent()->currentFrame(), c.frame) << c.value;
        EXPECT_EQ(loading->txtPercent()->text(), c.text) << c.value;
        EXPECT_DOUBLE_EQ(loading->ratio(), c.readBack) << c.value;
        EXPECT_FALSE(loading->mcPercent()->isPlaying());
    }
}

TEST_F(OverlayTest, EveryShowingOfTheLoadingOverlayStartsAgainAtZero) {
    makeHost();
    auto loading = shown<LoadingUI>();
    loading->setRatio(0.7);
    // Taking the overlay off and adding it again is a new showing, which must forget the 0.7.
    game->tip()->removeChildren();
    game->tip()->addChild(loading);
    EXPECT_EQ(loading->mcPercent()->currentFrame(), 1);
    EXPECT_EQ(loading->txtPercent()->text(), "0%");
    EXPECT_TRUE(loading->rootMc()->isPlaying());
}

TEST_F(OverlayTest, WaitingAnimationIsThreeTimesItsSizeAtThePlaceOfTheAspect) {
    struct Case {
        const char* aspect;
        int width, height;
        double x, y;
    };
    for (Case c : {Case{"1920x1080", 1920, 1080, 980, 590}, Case{"2048x1536", 2048, 1536, 1040, 820}}) {
        SCOPED_TRACE(c.aspect);
        App::setASPECT(c.aspect);
        makeHost();
        UIDirector::init("TV", c.aspect, c.width, c.height);
        auto waiting = shown<WaitingUI>();
        ASSERT_TRUE(waiting->mcWaiting());
        EXPECT_DOUBLE_EQ(waiting->mcWaiting()->scaleX(), 3);
        EXPECT_DOUBLE_EQ(waiting->mcWaiting()->scaleY(), 3);
        EXPECT_DOUBLE_EQ(waiting->mcWaiting()->x(), c.x);
        EXPECT_DOUBLE_EQ(waiting->mcWaiting()->y(), c.y);
        EXPECT_DOUBLE_EQ(waiting->ratio(), 0);
        waiting->setRatio(0.4); // stored, shown nowhere
        EXPECT_DOUBLE_EQ(waiting->ratio(), 0.4);
    }
    // The aspect is shared by the whole process, so it is put back for the tests that follow.
    App::setASPECT(App::ASPECT_1920X1080);
}

} // namespace
