#include "platform/anim/MovieClip.h"

#include "AnimTestSupport.h"
#include "platform/display/Fonts.h"
#include "platform/display/Stage.h"

#include <cmath>

using namespace kite;
using namespace kite::test;
using nlohmann::json;

namespace {

/// The frames a clip reports through FRAME, each with currentFrame() at the time of the report.
struct FrameLog {
    explicit FrameLog(const std::shared_ptr<MovieClip>& clip) {
        std::weak_ptr<MovieClip> weak = clip;
        clip->addEventListener(EventType::FRAME, [this, weak](Event&) {
            if (auto c = weak.lock()) frames.push_back(c->currentFrame());
        });
    }
    std::vector<int> take() { return std::exchange(frames, {}); }
    std::vector<int> frames;
};

/// A movie of `frames` empty frames with the given labels.
json plainMovie(int frames, const std::vector<std::pair<std::string, int>>& labels,
                json extra = json::object()) {
    json keyframes = json::array();
    for (const auto& [label, frame] : labels)
        keyframes.push_back({{"frame", frame}, {"label", label}});
    json m = {
        {"type", "movie"}, {"frames", frames}, {"layers", {{{"name", "labels"}, {"keyframes", keyframes}}}}};
    m.update(extra);
    return m;
}

json packageOf(json symbols) {
    return {{"format", "kite-anim"}, {"version", 1}, {"symbols", symbols}};
}

} // namespace

class MovieClipTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        bundle = demoBundle();
        ASSERT_NE(bundle, nullptr);
        root = bundle->createMovieClip("demo");
        ASSERT_NE(root, nullptr);
    }

    /// Puts `clip` on a stage driven by the loop's frames: `displayFps` display frames a second.
    void showOnStage(const std::shared_ptr<DisplayObject>& clip) {
        stage = std::make_shared<Stage>(320, 240);
        stage->addChild(clip);
        std::weak_ptr<Stage> weak = stage;
        loop->addFrameListener([weak](double ms) {
            if (auto s = weak.lock()) s->advanceTime(ms / 1000);
        });
    }

    /// `count` display frames at `displayFps` on the manual clock, one advance each (so that rounding of
    /// the frame times cannot drop the last one).
    void displayFrames(int count, double displayFps) {
        for (int i = 0; i < count; ++i)
            loop->advance(1000.0 / displayFps, 1000.0 / displayFps);
    }

    std::shared_ptr<MovieClip> clipOf(const std::string& symbol) {
        auto clip = bundle->createMovieClip(symbol);
        EXPECT_NE(clip, nullptr) << symbol;
        return clip;
    }

    std::shared_ptr<AnimBundle> bundle;
    std::shared_ptr<MovieClip> root;
    std::shared_ptr<Stage> stage;
};

TEST_F(MovieClipTest, LabelsFramesAndClamping) {
    EXPECT_EQ(root->name(), "demo");
    EXPECT_EQ(root->totalFrames(), 30);
    EXPECT_EQ(root->currentFrame(), 1);
    EXPECT_FALSE(root->isPlaying()); // "autoplay": false
    ASSERT_EQ(root->labels().size(), 3u);
    EXPECT_EQ(root->frameOfLabel("intro"), 1);
    EXPECT_EQ(root->frameOfLabel("move"), 11);
    EXPECT_EQ(root->frameOfLabel("outro"), 21);
    EXPECT_EQ(root->frameOfLabel("nothing"), 0);
    EXPECT_EQ(root->currentLabel(), "intro");

    root->gotoAndStop("move");
    EXPECT_EQ(root->currentFrame(), 11);
    root->gotoAndStop(15);
    EXPECT_EQ(root->currentLabel(), "move");

    root->gotoAndPlay("nothing"); // unknown label: no change at all
    EXPECT_EQ(root->currentFrame(), 15);
    EXPECT_FALSE(root->isPlaying());

    const std::vector<std::pair<int, int>> clamps = {{0, 1}, {-7, 1}, {31, 30}, {1000, 30}, {30, 30}};
    for (const auto& [asked, shown] : clamps) {
        root->gotoAndStop(asked);
        EXPECT_EQ(root->currentFrame(), shown) << asked;
    }
    root->gotoAndPlay(-3);
    EXPECT_EQ(root->currentFrame(), 1);
    EXPECT_TRUE(root->isPlaying());
}

TEST_F(MovieClipTest, PlaysAtItsOwnFpsOnASixtyFpsDisplay) {
    showOnStage(root);
    auto spinner = child<MovieClip>(root, "mcSpinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isPlaying()); // autoplay, while its parent stands still
    std::vector<int> seenByEnterFrame;
    root->addEventListener(EventType::ENTER_FRAME,
                           [&](Event&) { seenByEnterFrame.push_back(root->currentFrame()); });

    root->gotoAndPlay(1);
    displayFrames(60, 60);
    EXPECT_EQ(root->currentFrame(), 25);   // 24 frames in one second
    EXPECT_EQ(spinner->currentFrame(), 1); // 24 frames of an 8-frame loop: round three times
    ASSERT_EQ(seenByEnterFrame.size(), 60u);
    EXPECT_EQ(seenByEnterFrame[2], 2); // 2.5 display frames a clip frame: the third sees frame 2
    EXPECT_EQ(seenByEnterFrame.back(), 25);

    root->setFps(12);
    displayFrames(25, 60);
    EXPECT_EQ(root->currentFrame(), 30); // 5 frames in 5/12 s
    displayFrames(5, 60);
    EXPECT_EQ(root->currentFrame(), 1); // and round again

    root->removeFromParent(); // off the stage nothing advances
    displayFrames(60, 60);
    EXPECT_EQ(root->currentFrame(), 1);
}

TEST_F(MovieClipTest, ANestedClipKeepsItsPlayheadAcrossKeyframesOfTheSameSymbol) {
    auto spinner = child<MovieClip>(root, "mcSpinner");
    ASSERT_NE(spinner, nullptr);
    spinner->advanceTime(3.0 / 24);
    EXPECT_EQ(spinner->currentFrame(), 4);
    spinner->setTouchable(false); // a change the keyframes do not set
    spinner->setX(5);             // one they do

    root->gotoAndStop(2); // the same keyframe: nothing re-applied
    EXPECT_EQ(spinner->x(), 5);

    for (const char* label : {"outro", "move", "intro"}) {
        root->gotoAndStop(label);
        EXPECT_EQ(child<MovieClip>(root, "mcSpinner"), spinner) << label;
        EXPECT_EQ(spinner->currentFrame(), 4) << label;
        EXPECT_FALSE(spinner->touchable()) << label;
    }
    EXPECT_EQ(spinner->x(), 100); // the keyframe entered last applies its position
    root->gotoAndStop("outro");
    EXPECT_EQ(spinner->x(), 300);
    EXPECT_EQ(spinner->y(), 200);
    EXPECT_EQ(spinner->scaleX(), 2);
    EXPECT_EQ(spinner->alpha(), 0.5);

    // A layer that shows nothing in between makes a new instance when its symbol returns.
    auto once = child<MovieClip>(root, "mcOnce");
    ASSERT_NE(once, nullptr);
    root->gotoAndStop(5);
    EXPECT_EQ(root->getChildByName("mcOnce"), nullptr);
    root->gotoAndStop(21);
    auto again = child<MovieClip>(root, "mcOnce");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, once);
}

TEST_F(MovieClipTest, LayersKeepTheirOrderBelowChildrenAddedByCode) {
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& c : root->children())
            out.push_back(c->name());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"bg", "mcSpinner", "txtTitle"}));
    auto extra = std::make_shared<Container>();
    extra->setName("extra");
    root->addChild(extra);
    root->gotoAndStop(21);
    EXPECT_EQ(names(), (std::vector<std::string>{"bg", "mcSpinner", "mcOnce", "txtTitle", "extra"}));
    root->gotoAndStop(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"bg", "mcSpinner", "txtTitle", "extra"}));
}

TEST_F(MovieClipTest, ATweenedKeyframeInterpolates) {
    auto spinner = child<MovieClip>(root, "mcSpinner");
    root->gotoAndStop(
        11); // tweened from (200, 100) towards the keyframe at 21: (300, 200), scale 2, alpha 0.5
    EXPECT_DOUBLE_EQ(spinner->x(), 200);
    root->gotoAndStop(15);
    EXPECT_DOUBLE_EQ(spinner->x(), 240);
    EXPECT_DOUBLE_EQ(spinner->y(), 140);
    EXPECT_DOUBLE_EQ(spinner->scaleX(), 1.4);
    EXPECT_DOUBLE_EQ(spinner->scaleY(), 1.4);
    EXPECT_DOUBLE_EQ(spinner->alpha(), 0.8);
    root->gotoAndStop(20);
    EXPECT_DOUBLE_EQ(spinner->x(), 290);

    // Inside the spinner, rotation 0 → 180 over frames 1 to 4, on its own playhead.
    auto dot = spinner->getChildByName("dot");
    ASSERT_NE(dot, nullptr);
    spinner->gotoAndStop(3);
    EXPECT_DOUBLE_EQ(dot->rotation(), 90);
    EXPECT_DOUBLE_EQ(dot->pivotX(), 8);
}

TEST_F(MovieClipTest, ANonLoopingClipStopsExactlyOnItsLastFrame) {
    for (double step : {1.0 / 12, 0.05, 10.0}) {
        auto once = clipOf("Once"); // 12 fps, 5 frames, no loop
        FrameLog log(once);
        for (int i = 0; i < 200 && once->isPlaying(); ++i)
            once->advanceTime(step);
        EXPECT_EQ(once->currentFrame(), 5) << step;
        EXPECT_FALSE(once->isPlaying()) << step;
        EXPECT_EQ(log.take(), (std::vector<int>{2, 3, 4, 5})) << step;
        once->play(); // nothing further to play
        once->advanceTime(1);
        EXPECT_EQ(once->currentFrame(), 5);
        EXPECT_TRUE(log.take().empty());
    }
}

TEST_F(MovieClipTest, EveryFrameEnteredIsReportedOnceWithTheCurrentFrame) {
    auto spinner = clipOf("Spinner"); // 24 fps, 8 frames, loops
    FrameLog log(spinner);
    spinner->advanceTime(6.0 / 24);
    EXPECT_EQ(log.take(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    spinner->advanceTime(0.1); // 2.4 frames: two, and 0.4 of a frame kept
    EXPECT_EQ(log.take(), (std::vector<int>{8, 1}));
    spinner->advanceTime(0.6 / 24);
    EXPECT_EQ(log.take(), (std::vector<int>{2}));

    spinner->gotoAndStop(6);
    EXPECT_EQ(log.take(), (std::vector<int>{6}));
    spinner->gotoAndPlay(6);
    EXPECT_EQ(log.take(), (std::vector<int>{6}));
    spinner->stop();
    spinner->advanceTime(1);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(MovieClipTest, AFrameListenerThatMovesThePlayheadEndsTheAdvance) {
    struct Case {
        const char* what;
        std::function<void(MovieClip&)> action; // done on frame 4
        std::vector<int> reported;
        int frame;
        bool playing;
        int frameAfterOneMore; // after another 1/24 s
    };
    const std::vector<Case> cases = {
        {"gotoAndStop", [](MovieClip& c) { c.gotoAndStop(10); }, {2, 3, 4, 10}, 10, false, 10},
        {"stop", [](MovieClip& c) { c.stop(); }, {2, 3, 4}, 4, false, 4},
        {"gotoAndPlay", [](MovieClip& c) { c.gotoAndPlay("outro"); }, {2, 3, 4, 21}, 21, true, 22},
        {"same frame", [](MovieClip& c) { c.gotoAndStop(4); }, {2, 3, 4}, 4, false, 4},
    };
    for (const auto& c : cases) {
        auto clip = clipOf("demo");
        FrameLog log(clip);
        MovieClip* raw = clip.get();
        clip->addEventListener(EventType::FRAME, [&, raw](Event&) {
            if (raw->currentFrame() == 4) c.action(*raw);
        });
        clip->gotoAndPlay(1);
        log.take();
        clip->advanceTime(1.0); // 24 frames' worth; the rest is dropped
        EXPECT_EQ(log.take(), c.reported) << c.what;
        EXPECT_EQ(clip->currentFrame(), c.frame) << c.what;
        EXPECT_EQ(clip->isPlaying(), c.playing) << c.what;
        clip->advanceTime(1.0 / 24);
        EXPECT_EQ(clip->currentFrame(), c.frameAfterOneMore) << c.what;
    }
}

TEST_F(MovieClipTest, SequencesChainedByFrameActionsSeeEveryListedFrame) {
    // A menu in miniature: page 1 comes in (2: effect, 12: rest on 13); leaving (20: start page 2).
    auto menuBundle =
        bundleOf(packageOf({{"Menu", plainMovie(40, {{"p1-comeIn", 1}, {"p1-leftOut", 14}, {"p2-comeIn", 21}},
                                                {{"autoplay", false}})}}));
    ASSERT_NE(menuBundle, nullptr);
    auto menu = menuBundle->createMovieClip("Menu");
    std::vector<std::pair<int, std::string>> actions;
    MovieClip* raw = menu.get();
    menu->addEventListener(EventType::FRAME, [&, raw](Event&) {
        switch (raw->currentFrame()) {
        case 2:
            actions.emplace_back(2, raw->currentLabel());
            break;
        case 12:
            actions.emplace_back(12, raw->currentLabel());
            raw->gotoAndStop(13);
            break;
        case 20:
            actions.emplace_back(20, raw->currentLabel());
            raw->gotoAndPlay("p2-comeIn");
            break;
        case 30:
            actions.emplace_back(30, raw->currentLabel());
            raw->gotoAndStop(31);
            break;
        default:
            break;
        }
    });
    showOnStage(menu);
    menu->gotoAndPlay("p1-comeIn");
    displayFrames(14, 7); // a slow display: three or four clip frames each
    EXPECT_EQ(menu->currentFrame(), 13);
    menu->gotoAndPlay("p1-leftOut");
    displayFrames(14, 7);
    EXPECT_EQ(menu->currentFrame(), 31);
    EXPECT_EQ(actions, (std::vector<std::pair<int, std::string>>{
                           {2, "p1-comeIn"}, {12, "p1-comeIn"}, {20, "p1-leftOut"}, {30, "p2-comeIn"}}));
}

TEST_F(MovieClipTest, PlayAllAndStopAllReachEveryClipInside) {
    auto spinner = child<MovieClip>(root, "mcSpinner");
    root->gotoAndStop(21);
    auto once = child<MovieClip>(root, "mcOnce");
    root->stopAll();
    EXPECT_FALSE(root->isPlaying());
    EXPECT_FALSE(spinner->isPlaying());
    EXPECT_FALSE(once->isPlaying());
    root->playAll();
    EXPECT_TRUE(root->isPlaying());
    EXPECT_TRUE(spinner->isPlaying());
    EXPECT_TRUE(once->isPlaying());
}

TEST_F(MovieClipTest, ImagesAndTextFieldsFromTheirSymbols) {
    auto bg = child<Image>(root, "bg");
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(bg->texture(), nullptr);
    EXPECT_EQ(bg->texture()->width(), 32);
    EXPECT_EQ(bg->texture()->region().x, 0);
    EXPECT_EQ(bg->pivotX(), 16);
    EXPECT_EQ(bg->scaleX(), 10);
    EXPECT_EQ(child<Image>(root, "mcSpinner"), nullptr);

    Fonts::clear();
    Fonts::registerFont("First", "first.ttf");
    auto title = child<TextField>(root, "txtTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->boxWidth(), 200);
    EXPECT_EQ(title->boxHeight(), 30);
    EXPECT_EQ(title->fontSize(), 20);
    EXPECT_EQ(title->color(), 0x8d3f18u);
    EXPECT_TRUE(title->bold());
    EXPECT_EQ(title->hAlign(), HAlign::Center);
    EXPECT_EQ(title->vAlign(), VAlign::Center);
    EXPECT_EQ(title->text(), "Velmi");
    EXPECT_EQ(title->x(), 60);
    EXPECT_EQ(title->fontName(), ""); // made before any font was registered
    EXPECT_EQ(bundle->createTextField("Title")->fontName(), "First");
    Fonts::registerFont("Second", "second.ttf");
    EXPECT_EQ(bundle->createTextField("Title")->fontName(), "Second");
    Fonts::clear();
}

TEST_F(MovieClipTest, SurvivesBeingDroppedOrStalled) {
    // Disposed and dropped by its own FRAME listener in the middle of an advance.
    auto clip = clipOf("Spinner");
    std::shared_ptr<MovieClip> holder = clip;
    clip->addEventListener(EventType::FRAME, [&holder](Event&) {
        if (holder) {
            holder->dispose();
            holder.reset();
        }
    });
    MovieClip* raw = clip.get();
    clip.reset();
    raw->advanceTime(1);
    EXPECT_EQ(holder, nullptr);

    // A long stall (an application back from the background) does not replay every missed cycle.
    auto spinner = clipOf("Spinner");
    FrameLog log(spinner);
    spinner->advanceTime(3600);
    EXPECT_GE(log.frames.size(), 8u);
    EXPECT_LE(log.frames.size(), 17u);
}

TEST_F(MovieClipTest, APlayingClipKeepsTheFramesComingAndAStoppedOneLetsTheLoopRest) {
    auto bundle2 = bundleOf(packageOf({{"Walk", plainMovie(10, {})}, {"Still", plainMovie(1, {})}}));
    ASSERT_NE(bundle2, nullptr);
    stage = std::make_shared<Stage>(320, 240);
    loop->addFrameListener([this](double ms) { stage->advanceTime(ms / 1000); }, 0, FrameDemand::OnRequest);
    auto walk = bundle2->createMovieClip("Walk");
    auto still = bundle2->createMovieClip("Still"); // plays, but one frame never changes
    stage->addChild(still);
    loop->advance(500);
    EXPECT_FALSE(loop->frameWanted());

    stage->addChild(walk);
    walk->gotoAndPlay(1);
    FrameLog log(walk);
    loop->advance(1000);
    EXPECT_GE(log.take().size(), 20u); // 24 fps, looping: it ran all second
    EXPECT_TRUE(loop->frameWanted());

    walk->stop();
    loop->advance(100);
    EXPECT_FALSE(loop->frameWanted());
    walk->play(); // from rest: it moves on from where it stood, not by the time at rest
    loop->advance(1000.0 / 60);
    EXPECT_TRUE(log.take().empty());
    loop->advance(100);
    EXPECT_FALSE(log.take().empty());
}
