// The listen-and-find game as a box over a screen, on the real package, the manual clock and the fake
// audio engine.

#include "ShellTestSupport.h"

#include "utils/App.h"
#include "utils/GameScores.h"
#include "utils/ParentSettings.h"
#include "views/GameUI.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace velmi;
using namespace velmi::test;
using namespace kite::KeyCode;

namespace {

// Opens the game box over a logging screen and follows it through the events it emits, so the
// tests can check what was shown, said and picked without looking at pixels.
class GameUITest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        makeHost();
        // The screen under the box logs its stop and resume, which is how the tests see that the
        // box pauses it and gives control back on closing.
        main = showScreen("main");
    }

    // The fixed seed makes each run deal the same game. Round 1 is on show when this returns, so
    // callers may read cards and holders at once.
    std::shared_ptr<GameUI> open(int seed = 7) {
        auto box = std::dynamic_pointer_cast<GameUI>(
            UIDirector::openBox(UIClass::of<GameUI>(), {{"type", 4}, {"max", 18}, {"seed", seed}}));
        EXPECT_TRUE(box);
        EXPECT_TRUE(waitShown(1));
        return box;
    }
    /// Runs the loop until round `round` is on show.
    bool waitShown(int round) {
        return waitFor([&] {
            // Only the latest event counts. A test that opens a second box must clear the events
            // first, or round 1 of the earlier game could satisfy this at once.
            auto shown = eventsOf("game.shown");
            return !shown.empty() && shown.back()["round"] == round;
        });
    }
    // Turns a card id into its place on the screen, 0 to 2 from the left, or -1 when the card is
    // not among the choices.
    int slotOf(const GameUI& box, int card) const {
        for (int s = 0; s < FindGame::CHOICES; ++s)
            if (box.cardAt(s) == card) return s;
        return -1;
    }
    // The pause after each key matters: a second key sent within the guard time would be swallowed
    // and the focus would end up somewhere else.
    void press(int code) {
        key(code);
        advance(150); // past the key guard
    }
    // Names of the sounds started on the voice channel, in order of starting. Sounds on other
    // channels are left out, so the last entries tell what was spoken most recently.
    std::vector<std::string> voices() const {
        std::vector<std::string> names;
        for (const auto& e : eventsOf("sound.start"))
            if (e["channel"] == "voice") names.push_back(e["name"]);
        return names;
    }
    std::shared_ptr<LoggingScreen> main;
};

// Round 1 is missed once and then found by remote, round 2 is found by touch and the rest by
// remote, so both kinds of input run through the same game. The expected score follows from that:
// one star lost in round 1, four earned.
TEST_F(GameUITest, AWholeGameByRemoteAndTouchKeepsTheTargetUntilFoundAndTheBestScore) {
    auto box = open();
    ASSERT_EQ(box->uiName(), "找一找");
    EXPECT_EQ(eventsOf("game.start").at(0)["type"], 4);
    EXPECT_EQ(std::count(screenLog().begin(), screenLog().end(), "main:stop"), 1);

    for (int round = 1; round <= FindGame::ROUNDS; ++round) {
        if (round > 1) {
            ASSERT_TRUE(waitShown(round)) << "round " << round;
        }
        auto rounds = eventsOf("game.round");
        // One event per round so far; a round dealt twice would make this count too high.
        ASSERT_EQ(rounds.size(), std::size_t(round));
        int target = rounds.back()["target"];
        EXPECT_EQ(box->game().target(), target);
        EXPECT_EQ(box->tvm().current(), box->holders()[0]) << "the focus starts on the left";
        // The word is said: Chinese, then 200 ms after it ends, English.
        advance(3000);
        auto said = voices();
        ASSERT_GE(said.size(), 2u);
        // For target 405 the last two voices are 405_cn and then 405_en. Looking from the end
        // skips what earlier rounds said.
        EXPECT_EQ(said[said.size() - 2], std::to_string(target) + "_cn");
        EXPECT_EQ(said.back(), std::to_string(target) + "_en");

        int right = slotOf(*box, target);
        ASSERT_GE(right, 0);
        if (round == 1) {
            // A wrong pick first: Left from the first picture cycles to the last.
            int wrong = right == 2 ? 1 : 2;
            press(LEFT);
            if (wrong == 1) press(LEFT);
            EXPECT_EQ(box->tvm().current(), box->holders()[wrong]);
            press(ENTER);
            auto picks = eventsOf("game.pick");
            ASSERT_EQ(picks.size(), 1u);
            EXPECT_EQ(picks[0]["right"], false);
            EXPECT_EQ(box->game().target(), target) << "the target stays";
            // Counted after the wrong pick, so only a voice that starts later can satisfy the
            // check below.
            std::size_t before = voices().size();
            advance(3000);
            EXPECT_GT(voices().size(), before) << "the word is said again";
        }
        if (round == 2) {
            // By touch: a tap on the right picture.
            kite::Rect r = box->holders()[right]->getBounds(nullptr);
            touch(r.x + r.width / 2, r.y + r.height / 2, r.x + r.width / 2, r.y + r.height / 2);
        } else {
            // Steps by focus and not by a fixed number of presses, since round 1 reaches this
            // point with the focus on the wrong card.
            while (box->tvm().current() != box->holders()[right])
                press(RIGHT);
            press(ENTER);
        }
        auto picks = eventsOf("game.pick");
        EXPECT_EQ(picks.back()["id"], target);
        EXPECT_EQ(picks.back()["right"], true);
        press(RIGHT); // picks and moves wait for the next round
        press(ENTER);
        EXPECT_EQ(eventsOf("game.pick").size(), picks.size());
        // Lets the pause after a right pick run out. After the last round the same wait leads to
        // the end of the game.
        advance(GameUI::NEXT_ROUND_MS);
    }
    auto end = eventsOf("game.end");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]["stars"], 4);
    EXPECT_EQ(GameScores::best(4), 4);
    // The box stays up to show the result and closes by itself once that time has passed.
    EXPECT_TRUE(onBoxLayer(box));
    advance(GameUI::RESULTS_MS);
    EXPECT_FALSE(onBoxLayer(box));
    EXPECT_EQ(std::count(screenLog().begin(), screenLog().end(), "main:resume"), 1);

    // A poorer game keeps the best; the settings file holds it across a restart.
    EXPECT_FALSE(GameScores::record(4, 2));
    // Dropping the data held in memory makes the next read come from the stored settings.
    AppData::resetForTests();
    EXPECT_EQ(GameScores::best(4), 4);
    EXPECT_EQ(GameScores::best(5), 0);
}

TEST_F(GameUITest, BackMidRoundClosesAndFreesEverything) {
    std::weak_ptr<GameUI> weak;
    {
        auto box = open();
        weak = box;
        press(BACK);
        EXPECT_FALSE(onBoxLayer(box));
    }
    // Long enough for any pending voice or round timer to fire. The box must be gone by then, with
    // no second round begun and no score recorded.
    advance(10000);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(eventsOf("game.round").size(), 1u);
    EXPECT_TRUE(eventsOf("game.end").empty());
    EXPECT_EQ(GameScores::best(4), 0);
    EXPECT_EQ(std::count(screenLog().begin(), screenLog().end(), "main:resume"), 1);
}

// Category 4 with an empty picture for card 402: a round that deals it is dealt again without it, so no
// round shows it, and the game goes on to its end; with only three cards it gives up and closes.
TEST_F(GameUITest, ACardWhosePictureDoesNotLoadIsNeverShownAndTooFewCardsEndTheGame) {
    namespace fs = std::filesystem;
    const fs::path source = sourceDir() / "assets", install = storage / "install" / "assets";
    // The category's directory is a real one, not a link, so that a single picture in it can be
    // replaced while the others still point at the real package.
    fs::create_directories(install / "jpg" / "4");
    for (const char* part : {"sound", "ui", "fonts", "mp3", "card.xml"})
        if (fs::exists(source / part)) fs::create_symlink(source / part, install / part);
    for (const auto& entry : fs::directory_iterator(source / "jpg" / "4"))
        if (entry.path().filename() != "402.jpg")
            fs::create_symlink(entry.path(), install / "jpg" / "4" / entry.path().filename());
    // Opening and closing the stream creates the file with no bytes: it exists, but there is no
    // picture to decode.
    std::ofstream(install / "jpg" / "4" / "402.jpg").close();
    kite::Runtime::instance().setInstallDir(storage / "install");

    // Four cards with one that fails leave exactly three, so after the drop each round has to show
    // 401, 403 and 404.
    auto box = std::dynamic_pointer_cast<GameUI>(UIDirector::openBox(
        UIClass::of<GameUI>(), {{"type", 4}, {"max", 17}, {"cards", {401, 402, 403, 404}}, {"seed", 7}}));
    ASSERT_TRUE(box);
    for (int round = 1; round <= FindGame::ROUNDS; ++round) {
        ASSERT_TRUE(waitShown(round)) << "round " << round;
        for (int slot = 0; slot < FindGame::CHOICES; ++slot) {
            EXPECT_NE(box->cardAt(slot), 402) << "round " << round;
            // Exactly one child: the slot has its picture, and nothing is left behind from a deal
            // that was replaced.
            EXPECT_EQ(box->holders()[slot]->numChildren(), 1) << "round " << round;
        }
        // Picks through the box directly, since remote and touch input are covered elsewhere.
        box->pick(slotOf(*box, box->game().target()));
        advance(GameUI::NEXT_ROUND_MS + 100);
    }
    ASSERT_EQ(eventsOf("game.card.fail").size(), 1u); // dealt once, then left out
    EXPECT_EQ(eventsOf("game.card.fail")[0]["file"], "assets/jpg/4/402.jpg");
    ASSERT_EQ(eventsOf("game.end").size(), 1u);
    // The failed picture costs no star, because its round was dealt again and then found at the
    // first pick.
    EXPECT_EQ(eventsOf("game.end")[0]["stars"], 5);
    EXPECT_TRUE(eventsOf("game.fail").empty());
    advance(GameUI::RESULTS_MS + 500);
    EXPECT_FALSE(onBoxLayer(box));

    // Without this the fail and shown events of the first game would be taken for those of the
    // second.
    events.clear();
    auto three = std::dynamic_pointer_cast<GameUI>(UIDirector::openBox(
        UIClass::of<GameUI>(), {{"type", 4}, {"max", 17}, {"cards", {401, 402, 403}}, {"seed", 7}}));
    ASSERT_TRUE(three);
    ASSERT_TRUE(waitFor([&] { return !eventsOf("game.fail").empty(); }));
    // The number of cards left after the drop: three less 402.
    EXPECT_EQ(eventsOf("game.fail")[0]["cards"], 2);
    EXPECT_TRUE(eventsOf("game.shown").empty());
    advance(1000);
    EXPECT_FALSE(onBoxLayer(three));
}

TEST_F(GameUITest, TheWordIsSaidInTheParentsOrder) {
    // Set before the box opens, because round 1 speaks its word as soon as it is shown.
    ParentSettings::setFirstLanguage(ParentSettings::Language::English);
    auto box = open();
    advance(3000);
    int target = box->game().target();
    auto said = voices();
    // Exactly two voices: each language is said once and the word does not repeat by itself.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], std::to_string(target) + "_en");
    EXPECT_EQ(said[1], std::to_string(target) + "_cn");
}

TEST_F(GameUITest, BackOrTheCrossStopsTheWordAtOnceAndNothingFollows) {
    for (bool cross : {false, true}) {
        SCOPED_TRACE(cross ? "the cross" : "Back");
        // Needed for the second pass, where the first box's round 1 event would make open() return
        // too early.
        events.clear();
        auto box = open();
        advance(100); // the word is sounding
        std::string word = std::to_string(box->game().target()) + "_cn";
        ASSERT_EQ(voices().back(), word);
        // The first pass closes while the word sounds, the second while the cheer does, so each
        // expects a different sound to be stopped.
        if (cross) { // mid-cheer: the right picture picked, its cheer sounding
            box->pick(slotOf(*box, box->game().target()));
            advance(50);
            word = "a_cheer";
        }
        // The clock is driven by hand, so the stop can be required at exactly this time and not
        // merely soon after.
        const double at = loop->now();
        if (cross) {
            kite::Rect r = box->getItem("btnClose")->getBounds(nullptr);
            touch(r.x + r.width / 2, r.y + r.height / 2, r.x + r.width / 2, r.y + r.height / 2);
        } else {
            key(BACK);
        }
        ASSERT_FALSE(onBoxLayer(box));
        auto stops = eventsOf("sound.stop");
        EXPECT_TRUE(std::any_of(stops.begin(), stops.end(),
                                [&](const auto& e) { return e["name"] == word && e["t"] == at; }));
        const std::size_t said = voices().size();
        // Gives up the test's own reference, so the wait below runs with nothing here keeping the
        // box alive.
        box.reset();
        advance(5000);
        EXPECT_EQ(voices().size(), said) << "nothing after it";
        advance(200);
    }
}

// Checks the bounds of ten named parts pair by pair, 45 pairs for each of six combinations of
// aspect and picture size.
TEST_F(GameUITest, NoPartOfTheGameOverlapsAnotherAtEitherAspectOrPictureSize) {
    struct Aspect {
        const char* text;
        int width, height;
    };
    for (Aspect a : {Aspect{"1920x1080", 1920, 1080}, Aspect{"2048x1536", 2048, 1536}}) {
        for (int percent : {100, 95, 90}) {
            SCOPED_TRACE(std::string(a.text) + " at " + std::to_string(percent) + " %");
            App::setASPECT(a.text);
            UIDirector::init("TV", a.text, a.width, a.height);
            ParentSettings::setStagePercent(percent);
            // The new percentage is applied here, before the box opens, so that its parts are
            // measured under that inset.
            game->applyInset();
            events.clear();
            auto box = open();
            std::vector<std::pair<std::string, kite::Rect>> parts;
            // The three slots must stay first and in this order, because the frame check below
            // uses the slot number as an index into the list.
            for (const char* name : {"mcSlot1", "mcSlot2", "mcSlot3", "mcStar1", "mcStar2", "mcStar3",
                                     "mcStar4", "mcStar5", "btnSay", "btnClose"}) {
                auto part = box->getItem(name);
                ASSERT_TRUE(part) << name;
                parts.emplace_back(name, part->getBounds(nullptr));
            }
            for (std::size_t i = 0; i < parts.size(); ++i)
                for (std::size_t j = i + 1; j < parts.size(); ++j) {
                    const kite::Rect &p = parts[i].second, &q = parts[j].second;
                    // Apart means separated on at least one axis, and touching edges are allowed:
                    // a part from x 100 with width 200 clears one that starts at 300.
                    bool apart = p.x + p.width <= q.x || q.x + q.width <= p.x || p.y + p.height <= q.y ||
                                 q.y + q.height <= p.y;
                    EXPECT_TRUE(apart) << parts[i].first << " and " << parts[j].first;
                }
            // Each picture stays inside its frame.
            for (int slot = 0; slot < FindGame::CHOICES; ++slot) {
                kite::Rect frame = parts[slot].second, picture = box->holders()[slot]->getBounds(nullptr);
                EXPECT_GE(picture.x, frame.x);
                EXPECT_GE(picture.y, frame.y);
                EXPECT_LE(picture.x + picture.width, frame.x + frame.width);
                EXPECT_LE(picture.y + picture.height, frame.y + frame.height);
            }
            // Closes this box before the aspect and size change for the next one.
            key(BACK);
            advance(200);
        }
    }
}

} // namespace
