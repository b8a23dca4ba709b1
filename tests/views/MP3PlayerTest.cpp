/*
 * Checks a single player: its passes, delays, stored position, callbacks, progress reports and the
 * loading of its own sound. Options travel in a Vars record given to the constructor or to play(),
 * and a play() without a record goes on with the one it has. Scripts on a manual clock compare the
 * timeline, and later tests read the fake engine's plays to check exact start times. The last
 * fixture gives the player no asset manager, so that it has to find and load the file itself.
 */
#include "views/MP3Player.h"

#include "views/SoundTestSupport.h"

#include "platform/core/Runtime.h"
#include "utils/App.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

namespace velmi::test {
namespace {

using Lines = std::vector<std::string>;

// The scripts below are lambdas outside the class, so make() has to be public.
class MP3PlayerTest : public SoundTest {
public:
    // Hands over the fixture's manager, which already holds the sounds, so that play() can start
    // without loading.
    std::shared_ptr<MP3Player> make(const std::string& url, std::optional<Vars> vars = std::nullopt) {
        return std::make_shared<MP3Player>(url, assets, std::move(vars));
    }
};

// Each case runs a script on a player of sound A (1,000 ms) or L (10,000 ms) and compares the timeline.
struct Script {
    const char* name;
    // The script fills in a player owned by the test body, so it can make one with whatever
    // options the case needs.
    std::function<void(MP3PlayerTest&, std::shared_ptr<MP3Player>&)> run;
    Lines expected;
};

// Lets gtest name the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const Script& s, std::ostream* os) {
    *os << s.name;
}

class MP3PlayerScriptTest : public MP3PlayerTest, public ::testing::WithParamInterface<Script> {};

TEST_P(MP3PlayerScriptTest, Timeline) {
    // Owned here and not in the script, so the player is still alive when the timeline is
    // compared.
    std::shared_ptr<MP3Player> player;
    GetParam().run(*this, player);
    EXPECT_EQ(timeline, GetParam().expected);
}

// Takes the record by value and adds marks for both callbacks, so that they appear in the timeline
// as "complete" and "loops" lines. Cases that leave them out show the sound events alone.
Vars counted(MP3PlayerTest& t, Vars vars) {
    vars.set("completeAction", t.mark("complete"));
    vars.set("loopsAction", t.mark("loops"));
    return vars;
}

const Script SCRIPTS[] = {
    {"ThreePassesHalfASecondApart",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         // A pass takes 1000 ms and the gap 500, so passes start at 0, 1500 and 3000. loopsAction
         // runs at each start and completeAction at each end, the last one included.
         p = t.make("assets/A.mp3", counted(t, Vars{{"loops", 3}, {"delay", 500}}));
         p->play();
         t.loop->advance(6000);
     },
     {"start A t=0 pos=0", "loops t=0", "end A t=1000", "complete t=1000", "start A t=1500 pos=0",
      "loops t=1500", "end A t=2500", "complete t=2500", "start A t=3000 pos=0", "loops t=3000",
      "end A t=4000", "complete t=4000"}},
    {"CounterSpentOverTheLifePlaysOnce",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         p = t.make("assets/A.mp3", Vars{{"loops", 3}, {"delay", 500}});
         p->play();
         t.loop->advance(6000);
         // Drops the lines of the first three passes, so that only the second play is compared.
         t.timeline.clear();
         // The count of passes belongs to the player and is not set back by a new record. The
         // first play used up all 3, so this one gets a single pass. The empty URL and null
         // manager keep the ones the player has.
         p->play("", nullptr, counted(t, Vars{{"loops", 3}, {"delay", 500}}));
         t.loop->advance(6000);
     },
     {"start A t=6000 pos=0", "loops t=6000", "end A t=7000", "complete t=7000"}},
    {"AlertFromTheSecondPass",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         // The alert begins with the end of pass 2 and comes again at the end of pass 3. Without a
         // delay the next pass starts at the same time, but its start line follows the alert.
         p = t.make("assets/A.mp3", Vars{{"loops", 3}, {"alert", 2}, {"alertAction", t.mark("alert")}});
         p->play();
         t.loop->advance(5000);
     },
     {"start A t=0 pos=0", "end A t=1000", "start A t=1000 pos=0", "end A t=2000", "alert t=2000",
      "start A t=2000 pos=0", "end A t=3000", "alert t=3000"}},
    {"ResetFalseContinuesWhereStopped_RecordWithoutResetStartsOver",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         p = t.make("assets/L.mp3", Vars{{"reset", false}});
         p->play();
         t.loop->advance(5300);
         // Stores 5300, and the play 100 ms later goes on from there. The second stop comes after
         // another 100 ms and stores 5400.
         p->stop();
         t.loop->advance(100);
         p->play();
         t.loop->advance(100);
         p->stop();
         // An empty record is not the same as no record: it replaces the old one, and without
         // "reset" the player starts from the beginning.
         p->play("", nullptr, Vars{});
         // That record forgot the position: a stop at 0 stores none, so reset false now starts at 0.
         p->stop();
         p->play("", nullptr, Vars{{"reset", false}});
     },
     {"start L t=0 pos=0", "stop L t=5300 pos=5300", "start L t=5400 pos=5300", "stop L t=5500 pos=5400",
      "start L t=5500 pos=0", "stop L t=5500 pos=0", "start L t=5500 pos=0"}},
    {"StopBetweenPassesCancelsTheRepeatAndStoresNoPosition",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         p = t.make("assets/A.mp3", counted(t, Vars{{"loops", 3}, {"delay", 500}, {"reset", false}}));
         p->play();
         t.loop->advance(1200);
         // Pass 1 ended at 1000 and pass 2 is due at 1500, so nothing is sounding at 1200 and no
         // stop line appears. One pass is spent, so the later play gets the two that are left, at
         // 3200 and 4700.
         p->stop();
         t.loop->advance(2000);
         // loops and delay survive the stop; completeAction and loopsAction do not.
         p->play();
         t.loop->advance(3000);
     },
     {"start A t=0 pos=0", "loops t=0", "end A t=1000", "complete t=1000", "start A t=3200 pos=0",
      "end A t=4200", "start A t=4700 pos=0", "end A t=5700"}},
    {"StopWhileTheDelayedCompletionWaits",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         p = t.make("assets/A.mp3", Vars{{"completeDelay", 200}, {"completeAction", t.mark("complete")}});
         p->play();
         t.loop->advance(1100);
         // The completion is due at 1200 and this stop at 1100 cancels it. The action is gone for
         // good, as the pass that starts at 2100 ends without it.
         p->stop();
         t.loop->advance(1000);
         p->play();
         t.loop->advance(2000);
     },
     {"start A t=0 pos=0", "end A t=1000", "start A t=2100 pos=0", "end A t=3100"}},
    {"DelayedCompletionRunsAfterTheDelay",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         // The fraction is cut off: 200.9 counts as 200, so the completion comes at 1200.
         p = t.make("assets/A.mp3", Vars{{"completeDelay", 200.9}, {"completeAction", t.mark("complete")}});
         p->play();
         t.loop->advance(1199);
         // The marker fixes the order: a completion that ran too early would stand before it.
         t.timeline.push_back("checked t=" + t.time());
         t.loop->advance(100);
     },
     {"start A t=0 pos=0", "end A t=1000", "checked t=1199", "complete t=1200"}},
    {"PlayWhileRunningRestartsFromTheBeginning",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         p = t.make("assets/L.mp3", Vars{{"reset", false}});
         p->play();
         t.loop->advance(400);
         // The running pass is stopped first, which gives the stop line at 400. The new record has
         // no "reset", so the sound starts again at 0 and not at 400.
         p->play("assets/L.mp3", nullptr, Vars{});
         t.loop->advance(100);
     },
     {"start L t=0 pos=0", "stop L t=400 pos=400", "start L t=400 pos=0"}},
    {"RepeatThatFindsThePlayerRunningDoesNothing",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         // Shared between the script and the callback, because std::function copies what the
         // callback captures.
         auto restarted = std::make_shared<bool>(false);
         // The player holds the record, which holds the callback. A strong pointer in there would
         // form a cycle and the player would never be freed.
         std::weak_ptr<MP3Player> weak;
         p = t.make("assets/A.mp3");
         weak = p;
         p->play("", nullptr,
                 Vars{{"loops", 3}, {"delay", 500}, {"completeAction", [&t, weak, restarted] {
                                                         t.timeline.push_back("complete t=" + t.time());
                                                         // Allows one restart only, so that a further
                                                         // completion cannot start yet another pass.
                                                         if (*restarted) return;
                                                         *restarted = true;
                                                         weak.lock()->play();
                                                     }}});
         // Stops at 1800, after the repeat was due at 1500 but before the restarted pass would end
         // at 2000.
         t.loop->advance(1800);
     },
     // The repeat due at 1500 finds the pass that the callback started at 1000 still playing.
     {"start A t=0 pos=0", "end A t=1000", "complete t=1000", "start A t=1000 pos=0"}},
    {"RepeatWithDelayZeroRunsOnALaterTurn",
     [](MP3PlayerTest& t, std::shared_ptr<MP3Player>& p) {
         p = t.make("assets/A.mp3");
         std::weak_ptr<MP3Player> weak = p;
         // At the end of pass 1 the repeat is only scheduled: the completion sees the player idle.
         p->play("", nullptr,
                 Vars{{"loops", 2}, {"completeAction", [&t, weak] {
                                         // running() is read inside the completion itself. "idle"
                                         // proves that pass 2 has not begun yet, although both
                                         // carry the time 1000.
                                         t.timeline.push_back(weak.lock()->running() ? "running" : "idle");
                                     }}});
         t.loop->advance(2500);
     },
     {"start A t=0 pos=0", "end A t=1000", "idle", "start A t=1000 pos=0", "end A t=2000", "idle"}},
};

// The names become part of the test names, so each has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, MP3PlayerScriptTest, ::testing::ValuesIn(SCRIPTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MP3PlayerTest, OptionsDefaultAndConvert) {
    auto p = make("assets/A.mp3");
    EXPECT_TRUE(p->vars().empty());
    // The length is not known until a sound has been found, which play() does.
    EXPECT_EQ(p->length(), 0);
    EXPECT_FALSE(p->running());
    EXPECT_EQ(p->url(), "assets/A.mp3");
    EXPECT_EQ(p->asset(), assets);

    // "reset" converts like a boolean: 0 continues where stopped, as false does.
    auto l = make("assets/L.mp3", Vars{{"reset", 0}, {"loops", 2.7}});
    l->play();
    loop->advance(300);
    l->stop();
    l->play();
    // The stop came after 300 ms, so a start at 300 shows that 0 was read as false.
    EXPECT_EQ(engine->plays().back().startMs, 300);
    EXPECT_EQ(l->length(), 10000);
    // Whole-number options lose their fraction: 2.7 passes are 2.
    EXPECT_EQ(l->vars().integer("loops"), 2);
}

TEST_F(MP3PlayerTest, NoUrlIsAProgrammingError) {
    auto p = std::make_shared<MP3Player>();
    try {
        p->play();
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "url cann't be null");
    }
    // The error has to come before the engine is touched, so no play may be on record.
    EXPECT_TRUE(engine->plays().empty());
}

TEST_F(MP3PlayerTest, SoundMissingFromACallersManager) {
    // Logged, not running; the start counter advances and loopsAction is still called, so with loops 2 the
    // pass after the sound arrives is the last one.
    auto p = make("assets/mp3/C.mp3", Vars{{"loops", 2}, {"loopsAction", mark("loops")}});
    p->play();
    EXPECT_FALSE(p->running());
    // Two lines are logged for one failure: the first names the missing sound, the second is the
    // same line that a refused channel gives in NoFreeChannel.
    EXPECT_EQ(traces, (Lines{"ERROR: the sound content is null... assets/mp3/C.mp3",
                             "ERROR: the sound content is null..."}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["kind"], "sound.fail");
    EXPECT_EQ(events.back()["reason"], "ERROR: the sound content is null... assets/mp3/C.mp3");
    EXPECT_EQ(p->asset(), assets) << "a caller's manager is never dropped";

    assets->addSound("C", kite::Sound::silent(1000));
    // The failed play has used one of the 2 passes, so C plays once although 3000 ms would hold
    // more. This record has no loopsAction, hence the single "loops" line.
    p->play("", nullptr, Vars{{"loops", 2}});
    loop->advance(3000);
    EXPECT_EQ(timeline, (Lines{"fail t=0", "loops t=0", "start C t=0 pos=0", "end C t=1000"}));
}

TEST_F(MP3PlayerTest, NoFreeChannel) {
    // With a limit of 0 the engine grants no channel, so the sound is found but cannot start.
    engine->setChannelLimit(0);
    auto p = make("assets/A.mp3", Vars{{"loopsAction", mark("loops")}});
    p->play();
    EXPECT_FALSE(p->running());
    EXPECT_EQ(traces, Lines{"ERROR: the sound content is null..."});
    EXPECT_EQ(timeline, (Lines{"fail t=0", "loops t=0"}));
}

TEST_F(MP3PlayerTest, ProgressPerFrame) {
    std::vector<double> ratios;
    auto p = make("assets/A.mp3", Vars{{"percentAction", [&](double r) { ratios.push_back(r); }}});
    p->play();
    // The second argument is the time between frames, so progress can be reported every 100 ms.
    loop->advance(2000, 100);
    // Frames at 100 .. 900 report 0.1 .. 0.9; the pass ends at 1000 before the frame of that time, and the
    // next tick unsubscribes without a report.
    ASSERT_EQ(ratios.size(), 9u);
    EXPECT_DOUBLE_EQ(ratios.front(), 0.1);
    EXPECT_DOUBLE_EQ(ratios.back(), 0.9);

    // A stop unsubscribes; a new start subscribes once however often it is started.
    ratios.clear();
    p->play();
    p->play();
    // Two frames fall into 250 ms. Two subscriptions from the two plays would have made four
    // reports.
    loop->advance(250, 100);
    EXPECT_EQ(ratios.size(), 2u);
    p->stop();
    loop->advance(500, 100);
    EXPECT_EQ(ratios.size(), 2u);

    // dispose() drops the subscription but not the sound.
    p->play();
    p->dispose();
    loop->advance(500, 100);
    EXPECT_EQ(ratios.size(), 2u);
    // Shows that dispose() is weaker than stop(), which would have silenced the sound.
    EXPECT_TRUE(p->running());
}

TEST_F(MP3PlayerTest, ProgressOfAnEmptySoundReportsNothing) {
    // A sound of length 0 has no ratio to report, since the position would be divided by zero.
    assets->addSound("Z", kite::Sound::silent(0));
    int reports = 0;
    auto p = make("assets/Z.mp3", Vars{{"percentAction", [&](double) { ++reports; }}});
    p->play();
    loop->advance(500, 16);
    EXPECT_EQ(reports, 0);
}

TEST_F(MP3PlayerTest, DroppedPlayerIsNeverCalledBack) {
    int calls = 0;
    Vars::Action count = [&] { ++calls; };
    auto p = make("assets/A.mp3", Vars{{"loops", 3},
                                       {"delay", 500},
                                       {"completeDelay", 200},
                                       {"completeAction", count},
                                       {"alertAction", count},
                                       {"percentAction", [&](double) { ++calls; }}});
    p->play();
    loop->advance(1100, 50); // between passes, the completion waiting
    // Progress reports of the first pass have been counted by now, so the count starts again just
    // before the player goes.
    calls = 0;
    // Drops the last owner while the completion is due at 1200 and the repeat at 1500. Neither may
    // reach the freed player.
    p.reset();
    loop->advance(5000, 50);
    EXPECT_EQ(calls, 0);
}

TEST_F(MP3PlayerTest, AStopAfterTheLoopWasReplacedCancelsNothingOnTheNewLoop) {
    auto p = make("assets/A.mp3", Vars{{"loops", 2},
                                       {"delay", 500},
                                       {"completeDelay", 200},
                                       {"completeAction", [] {}},
                                       {"percentAction", [](double) {}}});
    p->play();
    loop->advance(1100); // the repeat and the completion wait on this loop
    // Replaces the current loop, while the player still has timers waiting on the old one.
    auto next = kite::EventLoop::useManualClock();
    int fired = 0;
    // Timers on the new loop may carry the same ids as those the player remembers. A stop that
    // cleared its ids on whichever loop is current would take some of these five with it.
    for (int i = 0; i < 5; ++i)
        next->setTimeout(10, [&] { ++fired; });
    p->stop();
    next->advance(20);
    EXPECT_EQ(fired, 5);
}

TEST_F(MP3PlayerTest, EventsNameTheirChannel) {
    auto p = make("assets/mp3/1/A.mp3");
    p->setChannelName("voice");
    p->play();
    loop->advance(300);
    p->stop();
    p->play();
    loop->advance(2000);
    // Start, stop, start and end: each carries the channel name set on the player, and "name" is
    // the file name without its folder and extension.
    ASSERT_EQ(events.size(), 4u);
    const nlohmann::json start = events[0];
    EXPECT_EQ(start["kind"], "sound.start");
    EXPECT_EQ(start["url"], "assets/mp3/1/A.mp3");
    EXPECT_EQ(start["name"], "A");
    EXPECT_EQ(start["pos"], 0);
    EXPECT_EQ(start["channel"], "voice");
    EXPECT_EQ(events[1]["kind"], "sound.stop");
    EXPECT_EQ(events[1]["pos"], 300);
    EXPECT_EQ(events[2]["kind"], "sound.start");
    EXPECT_EQ(events[3]["kind"], "sound.end");
    EXPECT_EQ(events[3]["channel"], "voice");
}

// An engine whose channels, like a real mixer's, learn of a sound's end before its last sample is heard:
// endTime() lies LATENCY ms after the end notification.
class LatentEngine final : public kite::AudioEngine {
public:
    static constexpr double LATENCY = 40;
    explicit LatentEngine(std::shared_ptr<kite::FakeAudioEngine> fake) : _fake(std::move(fake)) {}
    std::shared_ptr<kite::SoundChannel> play(const std::shared_ptr<kite::Sound>& s, double startMs) override {
        return wrap(_fake->play(s, startMs));
    }
    void stopAll() override { _fake->stopAll(); }

private:
    // Passes everything on to the fake channel and shifts only endTime(). With a sound of 1000 ms
    // the end is notified at 1000, while endTime() says 1040.
    struct Channel final : kite::SoundChannel {
        std::shared_ptr<kite::SoundChannel> inner;
        double position() const override { return inner->position(); }
        void stop() override { inner->stop(); }
        bool isPlaying() const override { return inner->isPlaying(); }
        void setOnEnd(std::function<void()> fn) override { inner->setOnEnd(std::move(fn)); }
        double endTime() const override { return inner->endTime() + LATENCY; }
    };
    static std::shared_ptr<kite::SoundChannel> wrap(std::shared_ptr<kite::SoundChannel> inner) {
        // A refused channel has to stay null. A wrapper around nothing would look like a sound
        // that plays.
        if (!inner) return nullptr;
        auto ch = std::make_shared<Channel>();
        ch->inner = std::move(inner);
        return ch;
    }
    std::shared_ptr<kite::FakeAudioEngine> _fake;
};

TEST_F(MP3PlayerTest, DelayedCompletionCountsFromTheHeardEnd) {
    // The delay runs from the moment the engine says the last sample plays, and a sound that the
    // completion starts is timed to the engine's timeline.
    kite::AudioEngine::setInstance(std::make_shared<LatentEngine>(engine));
    // Declared before the player whose completion refers to it, so it is destroyed after that
    // player.
    auto english = make("assets/B.mp3");
    auto chinese =
        make("assets/A.mp3", Vars{{"completeDelay", 200}, {"completeAction", [&] { english->play(); }}});
    chinese->play();
    loop->advance(3000);
    ASSERT_EQ(engine->plays().size(), 2u);
    // 1000 ms of sound, 40 of latency and 200 of delay give 1240. Counting from the end
    // notification would give 1200, cutting the heard pause to 160 ms.
    EXPECT_DOUBLE_EQ(engine->plays()[1].startAt, 1000 + LatentEngine::LATENCY + 200);
}

TEST_F(MP3PlayerTest, PauseAfterAWordIsExactWhateverTheEngineClockEstimateDoes) {
    // An engine whose reading of the loop clock wanders by up to 12 ms between any two readings, and
    // which honours starts up to 45 ms late as a device's lead does: over 100 presses the second word
    // still starts exactly 200 ms after the first one's last sample.
    std::mt19937 rng(5);
    // Drawn anew at each reading, so an error in one reading cannot be cancelled by the next. The
    // fixed seed keeps a failing press repeatable.
    std::uniform_real_distribution<double> wander(-12, 12);
    engine->setEstimateError([&] { return wander(rng); });
    engine->setLead(45);
    auto english = make("assets/B.mp3");
    auto chinese =
        make("assets/A.mp3", Vars{{"completeDelay", 200}, {"completeAction", [&] { english->play(); }}});
    for (int press = 0; press < 100; ++press) {
        // Emptied for each press, so plays()[0] is the first word and plays()[1] the second.
        engine->clearRecords();
        chinese->play("", nullptr,
                      Vars{{"completeDelay", 200}, {"completeAction", [&] { english->play(); }}});
        // Covers the first word, the pause, the second word and 300 ms to spare. The extra 0 to 6
        // ms keep the presses from falling on the same rhythm.
        loop->advance(1000 + 200 + 1000 + 300 + press % 7);
        ASSERT_EQ(engine->plays().size(), 2u) << press;
        // Worked out from the engine's own start time plus the length of the sound, so the loop
        // clock and its wandering readings play no part in the measured pause.
        const double chineseEnd = engine->plays()[0].startAt + 1000;
        ASSERT_NEAR(engine->plays()[1].startAt - chineseEnd, 200, 1e-6) << press;
    }
}

// A player without an asset manager loads the sound itself.
class MP3PlayerOwnAssetsTest : public MP3PlayerTest {
protected:
    // Builds an install and a storage folder under the temp directory and points the runtime at
    // them, so the tests decide which files exist.
    void SetUp() override {
        MP3PlayerTest::SetUp();
        // The test's name is part of the path, so different tests do not touch each other's files.
        root = std::filesystem::temp_directory_path() /
               ("velmi-mp3player-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that broke off may have left behind, as a stray file would change
        // which source is found.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "install/assets/mp3");
        std::filesystem::create_directories(root / "storage/assets/mp3");
        auto& rt = kite::Runtime::instance();
        // The runtime is one shared instance, so its folders are kept here and put back in
        // TearDown(). Later tests would otherwise look into a deleted folder.
        savedInstall = rt.installDir();
        savedStorage = rt.storageDir();
        rt.setInstallDir(root / "install");
        rt.setStorageDir(root / "storage");
    }
    void TearDown() override {
        auto& rt = kite::Runtime::instance();
        rt.setInstallDir(savedInstall);
        rt.setStorageDir(savedStorage);
        std::filesystem::remove_all(root);
        MP3PlayerTest::TearDown();
    }
    // Copies a fixture under a name of the caller's choice and replaces a file already there. That
    // lets a test serve broken bytes under a good name and mend them later. Only assets/mp3 exists
    // in each folder, so rel has to lie in it.
    void put(const std::string& dir, const std::string& rel, const std::string& fixture) {
        std::filesystem::copy_file(std::filesystem::path(VELMI_FIXTURES) / "sound" / fixture,
                                   root / dir / rel, std::filesystem::copy_options::overwrite_existing);
    }
    bool waitForLoad(const std::shared_ptr<MP3Player>& p) {
        // Ends when the player runs, has dropped its manager or has finished loading, and gives
        // false after 10 seconds. The null check has to stand before isLoading(). A true result
        // does not mean that the sound plays, so the tests check running() themselves.
        return loop->runUntil([&] { return p->running() || !p->asset() || !p->asset()->isLoading(); }, 10000);
    }

    std::filesystem::path root, savedInstall, savedStorage;
};

// The files are added from the weakest source to the strongest: with none the path goes to the
// asset base URL, the install folder beats that, and the storage folder beats both. Full web
// addresses pass through unchanged.
TEST_F(MP3PlayerOwnAssetsTest, SourceOrder) {
    EXPECT_EQ(MP3Player::sourceFor("https://example.org/a.mp3"), "https://example.org/a.mp3");
    EXPECT_EQ(MP3Player::sourceFor("http://example.org/a.mp3"), "http://example.org/a.mp3");
    EXPECT_EQ(MP3Player::sourceFor("assets/mp3/x.mp3"), App::ASSET_BASE_URL() + "assets/mp3/x.mp3");
    put("install", "assets/mp3/x.mp3", "901_en.mp3");
    EXPECT_EQ(std::filesystem::path(MP3Player::sourceFor("assets/mp3/x.mp3")),
              root / "install" / "assets/mp3/x.mp3");
    put("storage", "assets/mp3/x.mp3", "901_cn.mp3");
    EXPECT_EQ(std::filesystem::path(MP3Player::sourceFor("assets/mp3/x.mp3")),
              root / "storage" / "assets/mp3/x.mp3");
}

TEST_F(MP3PlayerOwnAssetsTest, LoadsFromTheInstallDirectoryAndPlays) {
    put("install", "assets/mp3/901_cn.mp3", "901_cn.mp3");
    auto p = std::make_shared<MP3Player>("assets/mp3/901_cn.mp3");
    p->play();
    // Loading needs turns of the loop, so play() returns before there is a sound to start.
    EXPECT_FALSE(p->running()) << "loading";
    ASSERT_TRUE(p->asset());
    ASSERT_TRUE(waitForLoad(p));
    EXPECT_TRUE(p->running());
    // 37,166 / 44.1 is about 842.8 ms, within the allowed 2 ms.
    EXPECT_NEAR(p->length(), 842, 2); // the recording's 37,166 samples at 44.1 kHz

    p->close();
    EXPECT_FALSE(p->running());
    EXPECT_FALSE(p->asset()) << "close() purges and drops the player's own manager";
}

TEST_F(MP3PlayerOwnAssetsTest, MissingSoundDropsTheManagerAndTheNextPlayLoadsAgain) {
    put("install", "assets/mp3/901_cn.mp3", "broken.mp3");
    auto p =
        std::make_shared<MP3Player>("assets/mp3/901_cn.mp3", nullptr, Vars{{"loopsAction", mark("loops")}});
    p->play();
    // The dropped manager is the sign of the failure. Were it kept, the next play would find the
    // broken load again instead of reading the file anew.
    ASSERT_TRUE(loop->runUntil([&] { return !p->asset(); }, 10000));
    EXPECT_FALSE(p->running());
    EXPECT_NE(
        std::find(traces.begin(), traces.end(), "ERROR: the sound content is null... assets/mp3/901_cn.mp3"),
        traces.end());
    // With a caller's manager loopsAction still runs after such a failure, as
    // SoundMissingFromACallersManager shows. Here the failed load ends without it.
    EXPECT_EQ(timeline, Lines{"fail t=0"}) << "no callback";

    put("install", "assets/mp3/901_cn.mp3", "901_cn.mp3");
    p->play("", nullptr, Vars{});
    ASSERT_TRUE(p->asset()) << "loads afresh";
    ASSERT_TRUE(waitForLoad(p));
    EXPECT_TRUE(p->running());
}

TEST_F(MP3PlayerOwnAssetsTest, PlayAndStopWhileLoading) {
    put("install", "assets/mp3/901_cn.mp3", "901_cn.mp3");
    auto p = std::make_shared<MP3Player>("assets/mp3/901_cn.mp3");
    // A second play waits for the load under way instead of purging it; a stop drops the waiting start.
    p->play();
    // Kept for comparison: a second play that loaded afresh would put another manager in its
    // place.
    auto own = p->asset();
    p->play();
    EXPECT_EQ(p->asset(), own);
    ASSERT_TRUE(waitForLoad(p));
    EXPECT_TRUE(p->running());
    // Two calls to play() while loading lead to one start, not two.
    EXPECT_EQ(engine->plays().size(), 1u);

    // Drops the loaded sound, so that the next play has to load again and the stop falls into the
    // loading.
    p->close();
    p->play();
    p->stop();
    ASSERT_TRUE(loop->runUntil([&] { return !p->asset()->isLoading(); }, 10000));
    // Gives a start that survived the stop a chance to show itself before the checks.
    loop->advance(10);
    EXPECT_FALSE(p->running());
    EXPECT_EQ(engine->plays().size(), 1u);
    p->play();
    EXPECT_TRUE(p->running()) << "the loaded sound is kept for the next play";
}

TEST_F(MP3PlayerOwnAssetsTest, ACallersManagerReplacesTheOwnOne) {
    // The file has the same name as sound A of the fixture's manager, so one URL works with
    // either.
    put("install", "assets/mp3/A.mp3", "901_cn.mp3");
    auto p = std::make_shared<MP3Player>("assets/mp3/A.mp3");
    p->play();
    ASSERT_TRUE(waitForLoad(p));
    // The manager given here takes the place of the loaded one, and from then on close() has to
    // leave it alone.
    p->play("", assets);
    EXPECT_EQ(p->asset(), assets);
    p->close();
    EXPECT_EQ(p->asset(), assets) << "close() never purges a caller's manager";
    EXPECT_TRUE(assets->getSound("A"));
}

} // namespace
TEST_F(MP3PlayerTest, PassesFollowEachOtherOnTheEngineTimelineWhateverItsClockEstimateDoes) {
    // The engine misjudges loop-clock times by up to 30 ms, read anew each time: each pass still starts
    // exactly `delay` after the previous one's last sample, because it was queued behind it.
    std::mt19937 rng(5);
    // Up to 30 ms either way, far more than the comparison below allows. A pass timed by the loop
    // clock would miss its mark.
    engine->setEstimateError([&] { return std::uniform_real_distribution<double>(-30, 30)(rng); });
    for (int delay : {0, 150}) {
        SCOPED_TRACE(delay);
        engine->clearRecords();
        // The clock runs on from the first delay to the second, so starts are measured from here.
        const double t0 = loop->now();
        auto p = make("assets/A.mp3", Vars{{"loops", 4}, {"delay", delay}});
        p->play();
        // Four passes, three gaps and 500 ms to spare: a delay of 150 gives 4950.
        loop->advance(4 * 1000 + 3 * delay + 500);
        std::vector<double> starts;
        for (const auto& play : engine->plays())
            if (play.started) starts.push_back(play.startAt - t0);
        ASSERT_EQ(starts.size(), 4u); // the last pass queues none
        // With a delay of 150 the starts are 0, 1150, 2300 and 3450.
        for (int k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(starts[std::size_t(k)], k * (1000.0 + delay));
        EXPECT_EQ(engine->activeChannels(), 0u);
        EXPECT_FALSE(p->running());
    }
}

TEST_F(MP3PlayerTest, AStopOrTheEndOfThePlayerSilencesTheQueuedPassToo) {
    auto p = make("assets/A.mp3", counted(*this, Vars{{"loops", 3}}));
    p->play();
    loop->advance(400);
    EXPECT_EQ(engine->activeChannels(), 2u); // the pass and the next one behind it
    // One stop has to end both channels. A queued pass left behind would start by itself at 1000.
    p->stop();
    EXPECT_EQ(engine->activeChannels(), 0u);
    loop->advance(3000);
    // Only the sounding pass gets a stop line, since the queued one had never started.
    EXPECT_EQ(timeline, (Lines{"start A t=0 pos=0", "loops t=0", "stop A t=400 pos=400"}));

    p = make("assets/A.mp3", Vars{{"loops", 3}});
    p->play();
    // Pass 2 runs from 1000 to 2000, so 1500 lies in its middle.
    loop->advance(1500); // in the second pass, which has queued the third
    EXPECT_EQ(engine->activeChannels(), 2u);
    p.reset(); // the pass playing plays on; the one queued behind it never starts
    EXPECT_EQ(engine->activeChannels(), 1u);
}

} // namespace velmi::test
