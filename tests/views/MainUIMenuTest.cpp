// The main screen's menu on the real main package: start-up, page turns by keys and swipes, the frame
// actions chaining the sequences, items, the sound button and the way to the exit box.

#include "ShellTestSupport.h"

#include "utils/AppData.h"
#include "views/ExitUI.h"
#include "views/MainUI.h"

#include <algorithm>
#include <cctype>
#include <set>

using namespace velmi;
using namespace velmi::test;
using namespace kite::KeyCode;

namespace {

// Fixture for the main screen's menu. The loaded files are static and shared by the suite, while
// each test gets a screen of its own through start(). The tests read two sources: the live state
// of `ui` (frame, page, focus, highlight) and the list of recorded events, which the helpers below
// filter by kind. Events pile up from start-up on, so a test that wants only the effect of one
// action clears `events` just before it.
class MainUIMenuTest : public ShellTest {
protected:
    /// The main screen's files, loaded once for the whole suite (the screens never purge them).
    static void SetUpTestSuite() {
        kite::Runtime::instance().setInstallDir(sourceDir());
        UIDirector::init("TV", "1920x1080", 1920, 1080);
        _assets = std::make_shared<kite::AssetManager>();
        // This MainUI is a throwaway, created only to be asked for its file list; the files stay
        // loaded through `_assets` after it is gone.
        _assets->enqueue(UI::create<MainUI>()->urls());
        bool done = false;
        // The callback writes to a local by reference, so the loop has to be run here, before the
        // function returns. Only a progress of 1 ends the wait early; the limit is 60000.
        _assets->loadQueue([&](double r) { done = r == 1; });
        kite::EventLoop::main().runUntil([&] { return done; }, 60000);
    }
    static void TearDownTestSuite() { _assets.reset(); }

    void SetUp() override {
        ShellTest::SetUp();
        makeHost();
    }

    /// Makes the main screen current; `before` sets the stored settings it starts with.
    void start(const std::function<void(kite::amf::Dictionary&)>& before = nullptr) {
        // Runs before the screen is created and initialised, so start-up already sees the stored
        // values.
        if (before) before(AppData::settings());
        ui = UI::create<MainUI>();
        ui->init(_assets, false, [this] { game->showUI(ui); });
        // ASSERT macros return from the function they stand in, which is why this helper has to
        // return void.
        ASSERT_TRUE(waitFor([&] { return game->currUI() == ui; }));
        ASSERT_TRUE(ui->mcMenu);
        advance(2000); // 100 ms, then "p1-comeIn" to its rest
    }

    // Use this when the next key must count and the menu must be at rest. Tests call key()
    // directly when they check what has changed before any time passes, such as the page number or
    // a clip that is just starting.
    void press(int code) {
        key(code);
        advance(3000); // past the guard and any page turn
    }
    // Names of the sequences started since `events` was last cleared, in order. Without a clear
    // after start() the list begins with "p1-comeIn".
    std::vector<std::string> sequences() const {
        std::vector<std::string> out;
        for (const auto& e : eventsOf("menu.sequence"))
            out.push_back(e["name"]);
        return out;
    }
    std::vector<std::string> soundsStarted() const {
        std::vector<std::string> out;
        for (const auto& e : eventsOf("sound.start"))
            out.push_back(e["name"]);
        return out;
    }
    bool played(const std::string& sound) const {
        auto s = soundsStarted();
        return std::find(s.begin(), s.end(), sound) != s.end();
    }
    // Zero-based, while the clip names count from 1: index 0 is "mcItem1" and index 13 is
    // "mcItem14".
    int focus() const { return ui->tvm().index(); }
    std::string focusName() const { return ui->tvm().current() ? ui->tvm().current()->name() : ""; }
    std::shared_ptr<kite::MovieClip> item(int n) const {
        return ui->getClip("mcItem" + std::to_string(n), ui->mcMenu);
    }
    /// Puts the menu at rest on page 5 with item `n` focused, as the walk there would leave it.
    void restOnPage5(int n) {
        // No sequence runs here, so page number, frame and focus are set by hand and have to
        // agree: 408 is the frame where the walk with the right arrow ends, and item 13 has index
        // 12. The events are cleared last, so what the jump itself reports doesn't count in the
        // test.
        ui->currentPage = 5;
        ui->mcMenu->gotoAndStop(408);
        ui->tvm().setIndex(n - 1);
        advance(1000);
        events.clear();
    }

    static inline std::shared_ptr<kite::AssetManager> _assets;
    std::shared_ptr<MainUI> ui;
};

TEST_F(MainUIMenuTest, StartsOnPage1AtRestWithItem1FocusedAndTheMusicOn) {
    start();
    EXPECT_EQ(sequences(), (std::vector<std::string>{"p1-comeIn"}));
    // Page 1 has two rest frames: 33 after "p1-comeIn", and 74 when the menu comes back to it
    // through "p1-return".
    EXPECT_EQ(ui->mcMenu->currentFrame(), 33);
    EXPECT_FALSE(ui->mcMenu->isPlaying());
    EXPECT_EQ(ui->currentPage, 1);
    EXPECT_EQ(ui->tvm().size(), 14);
    EXPECT_EQ(focusName(), "mcItem1");
    EXPECT_EQ(eventsOf("focus").back()["name"], "mcItem1");
    EXPECT_TRUE(item(1)->hasFilter());
    EXPECT_TRUE(played("a_bg"));
    EXPECT_TRUE(played("a_item")); // the entry's effect, sound on
    EXPECT_EQ(ui->mcSd->currentFrame(), 1);
    EXPECT_FALSE(ui->mcReturn->visible());
    EXPECT_FALSE(ui->mcIcon->visible());
    // Nothing was stored for the QR code, so there is no picture object at all; likewise the text
    // below ends right after its label, with no student number.
    EXPECT_FALSE(ui->imgQrcode);
    EXPECT_EQ(ui->arrMcItem.size(), 4u);

    ASSERT_TRUE(ui->tfText);
    EXPECT_EQ(ui->tfText->text(), "版本：TOLVERA 1.0.0   学号：");
    EXPECT_DOUBLE_EQ(ui->tfText->x(), 80);
    EXPECT_DOUBLE_EQ(ui->tfText->y(), 1037);
    EXPECT_EQ(ui->tfText->fontName(), "FontYaHei");
}

TEST_F(MainUIMenuTest, QrPictureAndStudentNumberFromTheSettings) {
    start([](kite::amf::Dictionary& s) {
        s.set(AppData::QUILLAN_QRCODE_KEY, 1);
        s.set(AppData::QUILLAN_SID_KEY, "S42");
    });
    EXPECT_EQ(ui->tfText->text(), "版本：TOLVERA 1.0.0   学号：S42");
    ASSERT_TRUE(ui->imgQrcode);
    // The picture has to lie between the root clip and the text in the child order.
    EXPECT_GT(ui->getChildIndex(ui->imgQrcode.get()), ui->getChildIndex(ui->rootMc().get()));
    EXPECT_LT(ui->getChildIndex(ui->imgQrcode.get()), ui->getChildIndex(ui->tfText.get()));
    double w = ui->mcIcon->width(), h = ui->mcIcon->height();
    // The icon's position is its centre and the picture's is its top left corner, hence the half
    // width and height: an icon 200 wide at x 500 would put the picture at x 400.
    EXPECT_DOUBLE_EQ(ui->imgQrcode->x(), ui->mcIcon->x() - w / 2);
    EXPECT_DOUBLE_EQ(ui->imgQrcode->y(), ui->mcIcon->y() - h / 2);
    // The picture's content arrives later than the picture object, so its size can be checked only
    // once the child is there.
    ASSERT_TRUE(waitFor([&] { return ui->imgQrcode->numChildren() == 1; }));
    EXPECT_NEAR(ui->imgQrcode->getChildAt(0)->width(), w - 6, 1e-6);
    EXPECT_NEAR(ui->imgQrcode->getChildAt(0)->height(), h - 6, 1e-6);
}

TEST_F(MainUIMenuTest, RightOnItem3TurnsToPage2AndFocusesItem4) {
    start();
    press(RIGHT);
    press(RIGHT);
    EXPECT_EQ(focusName(), "mcItem3");
    // Two moves within page 1 start no sequence; the one counted is still the "p1-comeIn" of
    // start-up.
    EXPECT_EQ(sequences().size(), 1u);
    key(RIGHT);
    EXPECT_EQ(ui->currentPage, 2); // at once
    EXPECT_TRUE(ui->isPlayingToFrame(ui->arrMcItem[0].get()));
    advance(3000);
    // The key starts only the leaving sequence. "p2-comeIn" follows from the frame actions as the
    // menu plays on.
    EXPECT_EQ(sequences(), (std::vector<std::string>{"p1-comeIn", "p1-leftOut", "p2-comeIn"}));
    EXPECT_EQ(ui->mcMenu->currentFrame(), 122);
    EXPECT_EQ(focusName(), "mcItem4");
    EXPECT_TRUE(played("c2"));
    EXPECT_TRUE(played("c4"));
}

TEST_F(MainUIMenuTest, QuickFocusMovesSayOneCategoryNameAtATime) {
    start();
    events.clear();
    // Ten moves from item 1 end on item 11. The keys come 120 ms apart, far quicker than press(),
    // so page turns and spoken names overlap with the next key.
    for (int i = 0; i < 10; ++i) {
        key(RIGHT);
        advance(120);
    }
    advance(4000);
    // The names sounding at each moment, from the players' own reports.
    std::set<std::string> sounding;
    std::size_t most = 0, names = 0;
    for (const auto& e : events) {
        const std::string kind = e.value("kind", ""), name = e.value("name", "");
        // Keeps names such as "c2" or "c11" and drops "a_bg" or "a_click". The cast is needed
        // because isdigit is undefined for a negative char.
        if (name.size() < 2 || name[0] != 'c' || !std::isdigit(static_cast<unsigned char>(name[1]))) continue;
        if (kind == "sound.start") {
            sounding.insert(name);
            ++names;
        } else if (kind == "sound.stop" || kind == "sound.end") {
            sounding.erase(name);
        }
        // Measured after each start, stop or end, so the old name's stop has to be reported before
        // the new name's start; the other way round, the count would reach 2.
        most = std::max(most, sounding.size());
    }
    EXPECT_EQ(names, 10u);
    EXPECT_EQ(most, 1u);
    EXPECT_TRUE(sounding.empty());
    EXPECT_EQ(focusName(), "mcItem11");
}

TEST_F(MainUIMenuTest, ArrowsWalkEveryPageAndBackRestingOnEachPagesLastFrame) {
    start();
    std::vector<int> rests;
    auto restFrames = [&] {
        rests.clear();
        for (const auto& e : eventsOf("menu.action"))
            if (e["action"] == "rest") rests.push_back(e["frame"]);
    };
    events.clear();
    // Thirteen moves lead from item 1 to item 14 and cross four page borders, which gives the four
    // rests expected below.
    for (int n = 1; n < 14; ++n)
        press(RIGHT);
    restFrames();
    // The frame in a "rest" event is one lower than currentFrame(): the last rest reports 407
    // while the clip stands on 408.
    EXPECT_EQ(rests, (std::vector<int>{121, 218, 315, 407}));
    EXPECT_EQ(ui->mcMenu->currentFrame(), 408);
    EXPECT_EQ(ui->currentPage, 5);
    EXPECT_EQ(focusName(), "mcItem14");

    events.clear();
    for (int n = 14; n > 1; --n)
        press(LEFT);
    restFrames();
    // Coming back, a page rests on another frame than on the way out: page 4 reports 315 when
    // entered forwards and 365 when entered backwards.
    EXPECT_EQ(rests, (std::vector<int>{365, 268, 171, 73}));
    EXPECT_EQ(sequences(),
              (std::vector<std::string>{"p5-rightOut", "p4-return", "p4-rightOut", "p3-return", "p3-rightOut",
                                        "p2-return", "p2-rightOut", "p1-return"}));
    EXPECT_EQ(ui->mcMenu->currentFrame(), 74);
    EXPECT_EQ(ui->currentPage, 1);
    EXPECT_EQ(focusName(), "mcItem1");
}

TEST_F(MainUIMenuTest, LeftOnItem13TurnsToPage4AndFocusesItem12) {
    start();
    restOnPage5(13);
    press(LEFT);
    EXPECT_EQ(sequences(), (std::vector<std::string>{"p5-rightOut", "p4-return"}));
    EXPECT_EQ(ui->mcMenu->currentFrame(), 366);
    EXPECT_EQ(ui->currentPage, 4);
    // An arrow key enters the previous page at its last item, so the walk stays continuous. A
    // swipe back enters at the first item instead.
    EXPECT_EQ(focusName(), "mcItem12");
    EXPECT_TRUE(played("c12"));
}

TEST_F(MainUIMenuTest, ArrowsAtBothEndsKeepTheFocusAndTurnNoPage) {
    start();
    events.clear();
    key(LEFT);
    EXPECT_EQ(focus(), 0);
    EXPECT_FALSE(ui->isPlayingToFrame(item(1).get())); // it keeps its highlight: no hover again
    EXPECT_TRUE(ui->isPlayingToFrame(ui->arrMcItem[1].get()));
    advance(3000);
    // The focus did not move, yet the name of item 1 is spoken again.
    EXPECT_EQ(soundsStarted(), (std::vector<std::string>{"c1"}));
    EXPECT_TRUE(sequences().empty());

    restOnPage5(14);
    key(RIGHT);
    EXPECT_EQ(focus(), 13);
    EXPECT_TRUE(ui->isPlayingToFrame(item(14).get())); // off and on again: hovered anew
    EXPECT_TRUE(ui->isPlayingToFrame(ui->arrMcItem[0].get()));
    advance(3000);
    EXPECT_EQ(soundsStarted(), (std::vector<std::string>{"c14"}));
    EXPECT_TRUE(sequences().empty());
    EXPECT_EQ(ui->currentPage, 5);
}

TEST_F(MainUIMenuTest, SwipesTurnPagesButNotPastTheFirstAndLast) {
    start();
    struct Case {
        double dx, dy;
        int page;       // after the swipe
        int decoration; // the clip that plays: 1 forwards, 2 backwards, 0 none
        bool turns;
    };
    // The cases run on one screen in this order, each starting from the page the last one left.
    // The third has to come last, as it leaves page 1.
    const Case cases[] = {
        {400, 0, 1, 2, false},  // finger to the right on page 1: previous, none
        {0, -400, 1, 0, false}, // mainly vertical: nothing
        {-400, 0, 2, 1, true},  // finger to the left: next page
    };
    for (const Case& c : cases) {
        events.clear();
        touch(960, 540, 960 + c.dx, 540 + c.dy);
        EXPECT_EQ(ui->currentPage, c.page) << c.dx;
        // Checked before time passes, so a turn shows just its leaving sequence.
        EXPECT_EQ(sequences().size(), c.turns ? 1u : 0u) << c.dx;
        // Both clips are checked each time; with decoration 0 neither may play.
        for (int d = 1; d <= 2; ++d)
            EXPECT_EQ(ui->isPlayingToFrame(ui->arrMcItem[d - 1].get()), d == c.decoration)
                << c.dx << " mc" << d;
        // Lets the decoration and any page turn finish, so the next case doesn't find them still
        // playing.
        advance(3000);
    }
    restOnPage5(13);
    touch(960, 540, 500, 540);
    EXPECT_EQ(ui->currentPage, 5);
    EXPECT_TRUE(sequences().empty());
    EXPECT_TRUE(ui->isPlayingToFrame(ui->arrMcItem[0].get()));
}

TEST_F(MainUIMenuTest, BackWithItem1OpensTheExitBoxAndOtherwiseReturnsToPage1) {
    start();
    press(RIGHT);
    events.clear();
    press(BACK); // item 2 focused on page 1
    // Page 1 is already on screen, yet the way to item 1 still plays "p2-rightOut" and
    // "p1-return", and so ends on frame 74 rather than 33.
    EXPECT_EQ(sequences(), (std::vector<std::string>{"p2-rightOut", "p1-return"}));
    EXPECT_EQ(ui->mcMenu->currentFrame(), 74);
    EXPECT_EQ(focusName(), "mcItem1");
    EXPECT_EQ(ui->currentPage, 1);
    EXPECT_TRUE(game->box()->numChildren() == 0);

    key(BACK);
    // The box is not there as soon as the key returns, so its arrival is waited for. Closing it
    // below takes effect at once.
    ASSERT_TRUE(waitFor([&] { return game->box()->numChildren() == 1; }));
    auto box = std::dynamic_pointer_cast<ExitUI>(game->box()->getChildAt(0));
    ASSERT_TRUE(box);
    ASSERT_EQ(eventsOf("box.open").size(), 1u);
    EXPECT_EQ(eventsOf("box.open")[0]["ui"], "退出弹窗");
    EXPECT_FALSE(ui->backgroundPlayer()->running()); // covered: the music stops

    advance(100);
    key(BACK);
    EXPECT_EQ(game->box()->numChildren(), 0);
    EXPECT_TRUE(ui->backgroundPlayer()->running());
}

TEST_F(MainUIMenuTest, TheCachedExitBoxStopsTheMusicAndClosingItContinuesItOnce) {
    start();
    // The second round opens the box again on the same screen, where the music must stop and
    // continue just as in the first.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        events.clear();
        key(BACK);
        ASSERT_TRUE(waitFor([&] { return game->box()->numChildren() == 1; }));
        advance(500);
        EXPECT_FALSE(ui->backgroundPlayer()->running()); // covered: the music stops, at every opening
        advance(100);
        key(BACK);
        advance(500);
        EXPECT_TRUE(ui->backgroundPlayer()->running());
        // One stop when the box opens and one start where it stopped when it closes: no stop and
        // start again at the same place.
        std::vector<std::string> music;
        // value() with a default is used because an event may have no "name".
        for (const auto& e : events)
            if (e.value("name", "") == "a_bg") music.push_back(e["kind"].get<std::string>());
        EXPECT_EQ(music, (std::vector<std::string>{"sound.stop", "sound.start"}));
        advance(200);
    }
}

TEST_F(MainUIMenuTest, ASwipeTakesTheFocusToTheNewPageAndBackLeavesFromThePageOnScreen) {
    start();
    for (int i = 0; i < 4; ++i)
        press(RIGHT);
    ASSERT_EQ(focusName(), "mcItem5");
    touch(1400, 540, 900, 540); // finger to the left: page 3
    advance(3000);
    EXPECT_EQ(ui->currentPage, 3);
    // A swipe puts the focus on the first item of the new page, here 7, and the highlight moves
    // with it from item 5.
    EXPECT_EQ(focusName(), "mcItem7");
    EXPECT_TRUE(item(7)->hasFilter());
    EXPECT_FALSE(item(5)->hasFilter());
    touch(900, 540, 1400, 540); // and back to page 2
    advance(3000);
    EXPECT_EQ(focusName(), "mcItem4");
    touch(1400, 540, 900, 540);
    advance(3000);

    // Back on page 3: page 3 leaves, page 1 comes back, item 1 focused.
    events.clear();
    press(BACK);
    // The leaving sequence is that of the page on screen, and the menu goes straight to page 1
    // without passing page 2.
    EXPECT_EQ(sequences(), (std::vector<std::string>{"p3-rightOut", "p1-return"}));
    EXPECT_EQ(ui->mcMenu->currentFrame(), 74);
    EXPECT_EQ(ui->currentPage, 1);
    EXPECT_EQ(focusName(), "mcItem1");

    // From page 5 likewise; and OK after a swipe opens an item of the page on screen.
    restOnPage5(14);
    press(BACK);
    EXPECT_EQ(sequences(), (std::vector<std::string>{"p5-rightOut", "p1-return"}));
    EXPECT_EQ(ui->mcMenu->currentFrame(), 74);
    touch(1400, 540, 900, 540);
    advance(3000);
    events.clear();
    key(ENTER);
    ASSERT_FALSE(eventsOf("deck.load").empty());
    // The type is the item's number: the swipe from page 1 focused item 4, the first of page 2.
    EXPECT_EQ(eventsOf("deck.load")[0]["type"], 4);
    waitFor([&] { return ui->slide != nullptr; });
}

TEST_F(MainUIMenuTest, OnlyTheExitBoxShowsAHighlightWhileItIsOpen) {
    start();
    press(RIGHT);
    press(RIGHT);
    press(RIGHT); // item 4, page 2
    key(BACK);    // the menu goes back to page 1...
    // Long enough for the second Back to be accepted, but short enough that the menu is still
    // moving.
    advance(150);
    key(BACK); // ...and the exit box opens while it moves
    ASSERT_TRUE(waitFor([&] { return game->box()->numChildren() == 1; }));
    auto box = std::dynamic_pointer_cast<ExitUI>(game->box()->getChildAt(0));
    for (int step = 0; step < 2; ++step) { // moving, then at rest under the box
        advance(step == 0 ? 100 : 3000);
        // All items are checked, as the page turn moves the focus to item 1 and its arrival must
        // not light it under the box.
        for (int n = 1; n <= 14; ++n)
            EXPECT_FALSE(item(n)->hasFilter()) << "item " << n << " step " << step;
        EXPECT_TRUE(box->btnYes()->hasFilter());
    }
    EXPECT_EQ(ui->mcMenu->currentFrame(), 74);
    key(BACK); // closed: the menu's focus shows again
    EXPECT_TRUE(item(1)->hasFilter());
    EXPECT_EQ(focusName(), "mcItem1");
}

TEST_F(MainUIMenuTest, MenuKeyTogglesTheSoundAndSavesItAtOnce) {
    start();
    key(MENU);
    auto saves = eventsOf("settings.save");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_NE(saves[0].dump().find("\"backgroundMp3\""), std::string::npos);
    // The argument is the opposite of the value expected, so a fallback to it could not pass for a
    // saved setting. The check after the second key does the same with false.
    EXPECT_FALSE(AppData::settings().get(AppData::BACKGROUND_MP3_KEY).asBool(true));
    auto analytics = eventsOf("analytics");
    ASSERT_FALSE(analytics.empty());
    EXPECT_EQ(analytics.back()["label"], "停止背景音乐");
    EXPECT_TRUE(played("a_click"));
    EXPECT_TRUE(ui->backgroundPlayer()->running()); // until the button reaches frame 14
    advance(2000);
    // The button rests on frame 14 with the sound off and on frame 1 with it on.
    EXPECT_EQ(ui->mcSd->currentFrame(), 14);
    EXPECT_FALSE(ui->backgroundPlayer()->running());
    EXPECT_FALSE(ui->backgroundMusicWanted());

    key(MENU);
    EXPECT_TRUE(AppData::settings().get(AppData::BACKGROUND_MP3_KEY).asBool(false));
    EXPECT_EQ(eventsOf("analytics").back()["label"], "开启背景音乐");
    advance(2000);
    EXPECT_EQ(ui->mcSd->currentFrame(), 1);
    EXPECT_TRUE(ui->backgroundPlayer()->running());
    EXPECT_EQ(eventsOf("settings.save").size(), 2u);
}

TEST_F(MainUIMenuTest, WithTheSoundOffEntriesAreSilentButFocusEffectsPlay) {
    start([](kite::amf::Dictionary& s) { s.set(AppData::BACKGROUND_MP3_KEY, false); });
    EXPECT_EQ(ui->mcSd->currentFrame(), 14);
    // With the sound off at start-up no player is created, unlike switching it off later, which
    // leaves a stopped one.
    EXPECT_FALSE(ui->backgroundPlayer());
    for (int n = 0; n < 3; ++n)
        press(RIGHT);
    EXPECT_EQ(ui->mcMenu->currentFrame(), 122); // page 2 came in
    // Page 2 came in without "a_item", the entry effect heard when the sound is on; only the names
    // of the focused items sound.
    EXPECT_EQ(soundsStarted(), (std::vector<std::string>{"c2", "c3", "c4"}));
    ASSERT_FALSE(eventsOf("menu.action").empty());
}

TEST_F(MainUIMenuTest, ATouchOnAnItemOpensItsCategoryOnlyWithoutTravel) {
    struct Case {
        double dx, dy;
        bool opens;
    };
    // Travel in either direction counts: 100 across or 90 down is no tap, while 10 by 10 still is.
    for (Case c : {Case{100, 0, false}, Case{20, 90, false}, Case{10, 10, true}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        if (ui) {
            // Opening a category leaves the menu, so each case starts on a new screen, with the
            // old one taken off first.
            game->main()->removeChildren();
            ui.reset();
        }
        events.clear();
        start();
        // The bounds are used directly as touch positions, and the finger goes down in the middle
        // of item 2.
        kite::Rect r = item(2)->getBounds(nullptr);
        double x = r.x + r.width / 2, y = r.y + r.height / 2;
        // Drops the events of start(), so only those caused by the touch are counted.
        events.clear();
        touch(x, y, x + c.dx, y + c.dy);
        auto s = sequences();
        EXPECT_EQ(std::find(s.begin(), s.end(), "p1-centerOut") != s.end(), c.opens);
        EXPECT_EQ(ui->typeId, c.opens ? 2 : 0);
        EXPECT_EQ(eventsOf("deck.load").size(), c.opens ? 1u : 0u);
    }
}

TEST_F(MainUIMenuTest, ATouchTakenAwayByTheWindowOpensNothingAndTurnsNoPage) {
    start();
    kite::Rect r = item(2)->getBounds(nullptr);
    double x = r.x + r.width / 2, y = r.y + r.height / 2;
    events.clear();
    // Without the cancel, the first touch would be a tap on item 2 and the second a swipe to the
    // next page.
    cancelledTouch(x, y, x, y);          // a finger held on item 2
    cancelledTouch(1500, 540, 300, 540); // a swipe under way
    advance(3000);
    EXPECT_TRUE(sequences().empty());
    EXPECT_EQ(ui->currentPage, 1);
    EXPECT_EQ(ui->typeId, 0);
    EXPECT_TRUE(eventsOf("deck.load").empty());
    // The next real tap is a tap again.
    touch(x, y, x, y);
    EXPECT_EQ(ui->typeId, 2);
}

TEST_F(MainUIMenuTest, OkOnTheFocusedItemOpensItsCategory) {
    start();
    for (int n = 0; n < 3; ++n)
        press(RIGHT);
    events.clear();
    key(ENTER);
    // Opening plays the "centerOut" sequence of the page on screen, here page 2, and the load is
    // reported before any time passes.
    EXPECT_EQ(sequences(), (std::vector<std::string>{"p2-centerOut"}));
    EXPECT_EQ(ui->typeId, 4);
    ASSERT_EQ(eventsOf("deck.load").size(), 1u);
    EXPECT_EQ(eventsOf("deck.load")[0]["type"], 4);
}

} // namespace
