/*
 * Pins down the geometry, hit testing and event bubbling that display objects share. Transforms
 * are checked through the bounds and points they produce, in global space and between branches of
 * a tree. Hit testing runs a table of cases against a fresh stage, layer and two overlapping
 * quads, and the bubbling test sends events up that same chain from the front quad to the stage.
 */
#include "platform/display/Container.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Stage.h"

#include <gtest/gtest.h>

using namespace kite;

namespace {

// Compares with a small tolerance, because rotation and division leave rounding errors that an
// exact comparison would trip over.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x, x, 1e-9);
    EXPECT_NEAR(r.y, y, 1e-9);
    EXPECT_NEAR(r.width, w, 1e-9);
    EXPECT_NEAR(r.height, h, 1e-9);
}

TEST(DisplayObjectTest, TransformIsPositionThenRotationAndScaleAboutThePivot) {
    auto q = std::make_shared<Quad>(100, 50);
    q->setPivotX(50);
    q->setPivotY(25);
    q->setX(200);
    q->setY(100);
    // The pivot (50, 25) lands on the position (200, 100), so the top left corner is at 200 - 50 =
    // 150 and 100 - 25 = 75.
    expectRect(q->getBounds(nullptr), 150, 75, 100, 50);

    q->setRotation(90); // clockwise: the long side now runs down
    // The quad turns about the pivot, which stays at (200, 100); the half extents swap to 25 and
    // 50, giving 175 and 50.
    expectRect(q->getBounds(nullptr), 175, 50, 50, 100);
    // Relative to the pivot the corner is (50, -25). With y pointing down, a clockwise quarter
    // turn makes that (25, 50), hence (225, 150).
    Point corner = q->localToGlobal({100, 0}); // top right corner goes to the bottom right
    EXPECT_NEAR(corner.x, 225, 1e-9);
    EXPECT_NEAR(corner.y, 150, 1e-9);

    q->setRotation(0);
    q->setScaleX(2);
    q->setScaleY(0.5);
    // Scaling also works outward from the pivot: 200 - 50 * 2 = 100 and 100 - 25 * 0.5 = 87.5.
    expectRect(q->getBounds(nullptr), 100, 87.5, 200, 25);
    // The scale differs per axis here, so the round trip would show an inverse that mixed the two
    // up.
    Point back = q->globalToLocal(q->localToGlobal({13, 7}));
    EXPECT_NEAR(back.x, 13, 1e-9);
    EXPECT_NEAR(back.y, 7, 1e-9);
}

TEST(DisplayObjectTest, BoundsInAnotherObjectsSpace) {
    auto root = std::make_shared<Container>();
    auto left = std::make_shared<Container>();
    auto right = std::make_shared<Container>();
    left->setX(10);
    right->setX(100);
    right->setScale(2);
    root->addChild(left);
    root->addChild(right);
    auto q = std::make_shared<Quad>(10, 10);
    left->addChild(q);
    // The way leads up to the shared root and down into the other branch: x is (10 - 100) / 2 =
    // -45, and the size 10 / 2 = 5.
    expectRect(q->getBounds(right.get()), -45, 0, 5, 5); // neither an ancestor of the other
    expectRect(q->getBounds(left.get()), 0, 0, 10, 10);
    expectRect(q->getBounds(q.get()), 0, 0, 10, 10);
}

TEST(DisplayObjectTest, SettingWidthAndHeightScales) {
    auto q = std::make_shared<Quad>(100, 50);
    q->setScaleX(2);
    // The new scale comes from the unscaled width, 50 / 100 = 0.5, and replaces the earlier 2
    // instead of multiplying it.
    q->setWidth(50);
    EXPECT_DOUBLE_EQ(q->scaleX(), 0.5);
    EXPECT_DOUBLE_EQ(q->width(), 50);
    q->setHeight(100);
    EXPECT_DOUBLE_EQ(q->scaleY(), 2);
    EXPECT_DOUBLE_EQ(q->width(), 50);

    auto img = std::make_shared<Image>(); // no texture: size 0 keeps its scale
    // There is no width to divide by, so the request leaves the scale at 1 rather than making it
    // infinite.
    img->setWidth(654);
    EXPECT_DOUBLE_EQ(img->scaleX(), 1);
    // At scale 0 the current width is 0 too, yet the quad can be brought back, because the
    // unscaled 40 is what counts: 80 / 40 = 2.
    auto zero = std::make_shared<Quad>(40, 10);
    zero->setScaleX(0);
    zero->setWidth(80);
    EXPECT_DOUBLE_EQ(zero->scaleX(), 2);
}

/// stage > layer > {back (0,0 100x100), front (50,50 100x100)}
struct HitFixture {
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(400, 300);
    std::shared_ptr<Container> layer = std::make_shared<Container>();
    std::shared_ptr<Quad> back = std::make_shared<Quad>(100, 100);
    std::shared_ptr<Quad> front = std::make_shared<Quad>(100, 100);
    HitFixture() {
        front->setX(50);
        front->setY(50);
        // The child added last lies on top, so front covers back where they overlap, from 50 to
        // 100 on both axes.
        layer->addChild(back);
        layer->addChild(front);
        stage->addChild(layer);
    }
};

TEST(DisplayObjectTest, HitTestingHonoursVisibilityAndInputFlags) {
    // The lambdas capture nothing and so convert to plain function pointers; they get the fixture
    // as an argument because it is created anew for each case.
    struct Case {
        const char* what;
        void (*setup)(HitFixture&);
        double x, y;
        DisplayObject* (*expected)(HitFixture&);
    };
    // The point (75, 75) lies in both quads, (25, 25) only in back, and (300, 250) in neither but
    // still on the 400 x 300 stage. With the layer at scale 2, 290 maps to 145, inside front's
    // range of 50 to 150, while 300 maps to exactly 150 and misses.
    const Case cases[] = {
        {"topmost first", [](HitFixture&) {}, 75, 75,
         [](HitFixture& f) -> DisplayObject* { return f.front.get(); }},
        {"only the back one here", [](HitFixture&) {}, 25, 25,
         [](HitFixture& f) -> DisplayObject* { return f.back.get(); }},
        {"nothing: the stage", [](HitFixture&) {}, 300, 250,
         [](HitFixture& f) -> DisplayObject* { return f.stage.get(); }},
        {"invisible front", [](HitFixture& f) { f.front->setVisible(false); }, 75, 75,
         [](HitFixture& f) -> DisplayObject* { return f.back.get(); }},
        {"untouchable front", [](HitFixture& f) { f.front->setTouchable(false); }, 75, 75,
         [](HitFixture& f) -> DisplayObject* { return f.back.get(); }},
        {"invisible layer", [](HitFixture& f) { f.layer->setVisible(false); }, 75, 75,
         [](HitFixture& f) -> DisplayObject* { return f.stage.get(); }},
        {"untouchable layer", [](HitFixture& f) { f.layer->setTouchable(false); }, 25, 25,
         [](HitFixture& f) -> DisplayObject* { return f.stage.get(); }},
        {"layer takes its children's hits", [](HitFixture& f) { f.layer->setTouchableChildren(false); }, 25,
         25, [](HitFixture& f) -> DisplayObject* { return f.layer.get(); }},
        {"but not where no child is", [](HitFixture& f) { f.layer->setTouchableChildren(false); }, 300, 250,
         [](HitFixture& f) -> DisplayObject* { return f.stage.get(); }},
        {"scaled to nothing", [](HitFixture& f) { f.front->setScale(0); }, 75, 75,
         [](HitFixture& f) -> DisplayObject* { return f.back.get(); }},
        {"outside the stage", [](HitFixture&) {}, -1, 10,
         [](HitFixture&) -> DisplayObject* { return nullptr; }},
        {"rotated layer",
         [](HitFixture& f) {
             // Turned about its origin and moved by 200, the layer maps (x, y) to (200 - y, x), so
             // the stage point (190, 10) is (10, 10) in the layer, where only back lies.
             f.layer->setRotation(90);
             f.layer->setX(200);
         },
         190, 10, [](HitFixture& f) -> DisplayObject* { return f.back.get(); }},
        {"scaled layer", [](HitFixture& f) { f.layer->setScale(2); }, 290, 290,
         [](HitFixture& f) -> DisplayObject* { return f.front.get(); }},
        {"scaled layer, edge is exclusive", [](HitFixture& f) { f.layer->setScale(2); }, 300, 100,
         [](HitFixture& f) -> DisplayObject* { return f.stage.get(); }},
    };
    for (const Case& c : cases) {
        // A new tree per case keeps one setup's flags and scales from affecting the next.
        HitFixture f;
        c.setup(f);
        EXPECT_EQ(f.stage->hitTestStage(c.x, c.y).get(), c.expected(f)) << c.what;
    }
}

TEST(DisplayObjectTest, BubblingSetsCurrentTargetAndStops) {
    HitFixture f;
    std::vector<std::pair<DisplayObject*, DisplayObject*>> seen; // (target, currentTarget)
    // Taken while the event is being delivered, since currentTarget differs at each step of the
    // way up.
    auto record = [&](Event& e) { seen.emplace_back(e.target().get(), e.currentTarget().get()); };
    f.front->addEventListener("poke", record);
    f.layer->addEventListener("poke", record);
    f.stage->addEventListener("poke", record);

    Event bubbling("poke", true);
    f.front->dispatchEvent(bubbling);
    using Pair = std::pair<DisplayObject*, DisplayObject*>;
    EXPECT_EQ(seen, (std::vector<Pair>{{f.front.get(), f.front.get()},
                                       {f.front.get(), f.layer.get()},
                                       {f.front.get(), f.stage.get()}}));

    seen.clear();
    // Without the second argument the event does not bubble, so only the listener on front hears
    // it.
    Event flat("poke");
    f.front->dispatchEvent(flat);
    EXPECT_EQ(seen.size(), 1u);

    seen.clear();
    // Listeners pile up over the test: the layer now has record, this stop, and record again.
    // stopPropagation lets the remaining listeners of the same object run and only holds back the
    // parents.
    f.layer->addEventListener("poke", [](Event& e) { e.stopPropagation(); });
    f.layer->addEventListener("poke", record); // same object: still called
    Event stopped("poke", true);
    f.front->dispatchEvent(stopped);
    EXPECT_EQ(seen.size(), 3u) << "front, layer, layer again; not the stage";

    seen.clear();
    f.front->addEventListener("poke", [](Event& e) { e.stopImmediatePropagation(); });
    // Added behind the stopping listener, so it must stay silent, as must the layer and the stage.
    f.front->addEventListener("poke", record);
    Event immediate("poke", true);
    f.front->dispatchEvent(immediate);
    EXPECT_EQ(seen.size(), 1u) << "only the listener before the stop";
}

} // namespace
