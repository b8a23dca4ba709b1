#include "platform/display/DisplayFramework.h"

#include "platform/core/EventLoop.h"
#include "platform/display/Quad.h"
#include "platform/display/Tween.h"

#include <gtest/gtest.h>

using namespace kite;

namespace {

void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x, x, 1e-9);
    EXPECT_NEAR(r.y, y, 1e-9);
    EXPECT_NEAR(r.width, w, 1e-9);
    EXPECT_NEAR(r.height, h, 1e-9);
}

TEST(FitShowAllTest, Letterbox) {
    // 4:3 stage on a 16:9 window: bars left and right.
    expectRect(fitShowAll(2048, 1536, 1920, 1080), 240, 0, 1440, 1080);
    // 16:10 window with the 1920 x 1080 stage: full width, 9/16 of it high, centred.
    expectRect(fitShowAll(1920, 1080, 1920, 1200), 0, 60, 1920, 1080);
    expectRect(fitShowAll(1920, 1080, 1280, 800), 0, 40, 1280, 720);
    // Portrait screen with the 4:3 stage: full width, bars above and below.
    expectRect(fitShowAll(2048, 1536, 1080, 1920), 0, 555, 1080, 810);
    // Same proportions: the whole screen.
    expectRect(fitShowAll(1920, 1080, 3840, 2160), 0, 0, 3840, 2160);
    EXPECT_TRUE(fitShowAll(1920, 1080, 0, 1080).isEmpty());
}

struct FakeTarget : RenderTarget {
    int renders = 0;
    Rect viewport;
    int stageW = 0, stageH = 0;
    std::vector<std::string>* order = nullptr;
    void render(Stage&, Container& overlay) override {
        ++renders;
        EXPECT_FALSE(overlay.touchable());
        if (order) order->push_back("render");
    }
    void setViewport(const Rect& v, int w, int h) override {
        viewport = v;
        stageW = w;
        stageH = h;
    }
};

class DisplayFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override { loop = EventLoop::useManualClock(); }
    void TearDown() override { EventLoop::setMain(nullptr); }
    std::shared_ptr<EventLoop> loop;
};

TEST_F(DisplayFrameworkTest, TheFirstStartCreatesTheRootOnALaterTurn) {
    int made = 0;
    std::shared_ptr<DisplayObject> announced;
    DisplayFramework fw(
        [&] {
            ++made;
            return std::make_shared<Container>();
        },
        1920, 1080, fitShowAll(1920, 1080, 1920, 1200));
    EXPECT_EQ(DisplayFramework::current(), &fw);
    fw.onRootCreated = [&](const std::shared_ptr<DisplayObject>& root) {
        announced = root;
        EXPECT_TRUE(root->isOnStage()) << "on the stage before it is announced";
    };
    fw.start();
    EXPECT_EQ(made, 0);
    loop->runDue();
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced, fw.root());
    EXPECT_EQ(fw.stage()->getChildAt(0), fw.root());

    fw.stop();
    fw.start(); // a restart makes no second root
    loop->advance(100);
    EXPECT_EQ(made, 1);
}

TEST_F(DisplayFrameworkTest, FramesTickTheStageThenDraw) {
    std::vector<std::string> order;
    auto target = std::make_shared<FakeTarget>();
    target->order = &order;
    DisplayFramework fw([] { return std::make_shared<Container>(); }, 2048, 1536, {240, 0, 1440, 1080});
    fw.setRenderTarget(target);
    expectRect(target->viewport, 240, 0, 1440, 1080);
    EXPECT_EQ(target->stageW, 2048);

    auto ticker = std::make_shared<Quad>(1, 1);
    double passed = 0;
    ticker->addEventListener(EventType::ENTER_FRAME, [&](Event& e) {
        order.push_back("enterFrame");
        passed += e.passedTime;
    });
    fw.stage()->addChild(ticker);
    loop->addFrameListener([&](double) { order.push_back("between"); }, 50);

    fw.start();
    loop->advance(100, 50);
    // The second frame changed nothing on the display: it ticks, but draws nothing.
    EXPECT_EQ(order, (std::vector<std::string>{"enterFrame", "between", "render", "enterFrame", "between"}));
    EXPECT_NEAR(passed, 0.1, 1e-9);

    fw.stop(false); // no ticks; still drawn when something changes
    ticker->setX(5);
    loop->advance(50, 50);
    EXPECT_EQ(target->renders, 2);
    EXPECT_NEAR(passed, 0.1, 1e-9);
    EXPECT_FALSE(fw.isStarted());

    fw.stop(true); // nothing drawn until the next start, which draws the picture again
    ticker->setX(6);
    loop->advance(50, 50);
    EXPECT_EQ(target->renders, 2);
    fw.start();
    loop->advance(50, 50);
    EXPECT_EQ(target->renders, 3);
    EXPECT_NEAR(passed, 0.15, 1e-9);
}

// What waits for the next drawing runs once, right after it: after the frame presented, and also when
// the frame has nothing to draw; before the first start, on the next turn.
TEST_F(DisplayFrameworkTest, AfterTheNextDrawRunsOnceWhenThatFrameIsDrawnOrLeftUndrawn) {
    std::vector<std::string> order;
    auto target = std::make_shared<FakeTarget>();
    target->order = &order;
    DisplayFramework fw([] { return std::make_shared<Container>(); }, 1920, 1080, {0, 0, 1920, 1080});
    fw.setRenderTarget(target);
    fw.afterNextDraw([&] { order.push_back("before start"); });
    loop->runDue();
    EXPECT_EQ(order, (std::vector<std::string>{"before start"}));

    fw.start();
    loop->advance(50, 50);
    order.clear();
    loop->setFramesOnDemand(true);
    fw.stage()->addChild(std::make_shared<Quad>(1, 1));
    fw.afterNextDraw([&] { order.push_back("after"); });
    loop->advance(200, 50);
    EXPECT_EQ(order, (std::vector<std::string>{"render", "after"}));

    // Nothing changed: the frame asked for draws nothing, and what waited runs all the same.
    order.clear();
    fw.afterNextDraw([&] { order.push_back("unchanged"); });
    EXPECT_TRUE(loop->frameWanted());
    loop->advance(50, 50);
    EXPECT_EQ(order, (std::vector<std::string>{"unchanged"}));
    EXPECT_FALSE(loop->frameWanted());
}

TEST_F(DisplayFrameworkTest, FramesRunAndDrawOnlyWhileSomethingChanges) {
    struct ShotTarget : FakeTarget {
        bool shot = false; // a screenshot waits for the next frame
        bool wantsFrame() const override { return shot; }
        void render(Stage& stage, Container& overlay) override {
            FakeTarget::render(stage, overlay);
            shot = false;
        }
    };
    auto target = std::make_shared<ShotTarget>();
    DisplayFramework fw([] { return std::make_shared<Container>(); }, 1920, 1080, {0, 0, 1920, 1080});
    fw.setRenderTarget(target);
    int ticks = 0;
    fw.stage()->addEventListener(EventType::ENTER_FRAME, [&](Event&) { ++ticks; });
    fw.start();
    loop->advance(100);
    EXPECT_EQ(target->renders, 1); // the root's first picture

    // At rest no frame runs at all: nothing ticks, nothing is drawn, the loop wants nothing.
    const int ticksAtRest = ticks;
    EXPECT_LE(ticksAtRest, 2);
    loop->advance(2000);
    EXPECT_EQ(ticks, ticksAtRest);
    EXPECT_EQ(target->renders, 1);
    EXPECT_FALSE(loop->frameWanted());

    // A change draws one frame; the same value again is no change.
    auto box = std::make_shared<Quad>(10, 10);
    std::dynamic_pointer_cast<Container>(fw.root())->addChild(box);
    box->setX(10);
    loop->advance(1000);
    EXPECT_EQ(target->renders, 2);
    box->setX(10);
    box->setAlpha(3); // clamped to the 1 it has
    loop->advance(1000);
    EXPECT_EQ(target->renders, 2);
    // Every kind of change counts: a filter, a colour, the order of children, a removal.
    const std::vector<std::function<void()>> changes = {
        [&] { box->setFilter(std::make_shared<GlowFilter>()); },
        [&] { box->setColor(0xff0000); },
        [&] { box->setVisible(false); },
        [&] { fw.nativeOverlay()->addChild(std::make_shared<Quad>(1, 1)); },
        [&] { box->removeFromParent(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        loop->advance(100);
        EXPECT_EQ(target->renders, 3 + static_cast<int>(i)) << "change " << i;
    }
    const int before = target->renders;

    // A tween brings the frames back for as long as it runs, and they stop with it.
    bool done = false;
    Tweens::to(box, 0.5, {.x = 100}, Easing::Linear, [&] { done = true; });
    loop->advance(1000);
    EXPECT_TRUE(done);
    EXPECT_EQ(box->x(), 100);
    EXPECT_NEAR(target->renders - before, 30, 1);
    const int afterTween = target->renders;
    const int ticksAfterTween = ticks;
    loop->advance(1000);
    EXPECT_EQ(target->renders, afterTween);
    EXPECT_LE(ticks - ticksAfterTween, 1);

    // A screenshot asks for a frame and gets exactly one, though nothing changed.
    target->shot = true;
    loop->requestFrame();
    loop->advance(1000);
    EXPECT_EQ(target->renders, afterTween + 1);
}

TEST_F(DisplayFrameworkTest, DestroyedFrameworkLeavesTheLoop) {
    int made = 0;
    {
        DisplayFramework fw(
            [&] {
                ++made;
                return std::make_shared<Container>();
            },
            100, 100, {0, 0, 100, 100});
        fw.setRenderTarget(std::make_shared<FakeTarget>());
        fw.start();
    }
    EXPECT_EQ(DisplayFramework::current(), nullptr);
    loop->advance(100); // the posted root task and the frame listeners find nothing
    EXPECT_EQ(made, 0);
}

TEST_F(DisplayFrameworkTest, ViewportToStage) {
    DisplayFramework fw(nullptr, 1920, 1080, fitShowAll(1920, 1080, 1280, 800));
    Point p = fw.viewportToStage(640, 400);
    EXPECT_NEAR(p.x, 960, 1e-9);
    EXPECT_NEAR(p.y, 540, 1e-9);
    Point bar = fw.viewportToStage(0, 20); // on the top bar
    EXPECT_LT(bar.y, 0);
    fw.setViewport({0, 0, 1920, 1080});
    Point same = fw.viewportToStage(100, 200);
    EXPECT_NEAR(same.x, 100, 1e-9);
    EXPECT_NEAR(same.y, 200, 1e-9);
    EXPECT_FALSE(fw.nativeOverlay()->touchable());
}

} // namespace
