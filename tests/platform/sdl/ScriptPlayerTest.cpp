/*
 * Plays short input scripts on a hand-driven clock and compares the timed log of what the player
 * did with the expected one. ScriptRun parses the script, gives the player actions that only write
 * to the log, and ticks it from a frame listener, so nothing happens until a test calls advance().
 * Events that an await looks for go through EventLog, either at once or from a timer on the same
 * loop. Most expected times follow from the frame step: with 10 ms frames the first command starts
 * at 10, not at 0.
 */
#include "platform/sdl/ScriptPlayer.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace kite;

namespace {

// Plays a script on the manual clock, one tick per frame of the event loop, and writes down every action
// as "t:action".
struct ScriptRun {
    // Declared before the player, so it is destroyed after it.
    std::shared_ptr<EventLoop> loop = EventLoop::useManualClock();
    std::vector<std::string> log;
    std::unique_ptr<ScriptPlayer> player;

    explicit ScriptRun(const std::string& script, bool withKeyUp = false, bool paced = false) {
        auto parsed = InputScript::parse(script);
        // EXPECT and not ASSERT: gtest's fatal checks return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(parsed.error, "");
        ScriptPlayer::Actions a;
        auto at = [this] {
            std::ostringstream s;
            s << loop->now() << ":";
            return s.str();
        };
        a.key = [this, at](int code) { log.push_back(at() + "key " + std::to_string(code)); };
        // Left unset unless asked for, so the logs of the other tests list key presses without
        // their releases.
        if (withKeyUp) a.keyUp = [this, at](int code) { log.push_back(at() + "up " + std::to_string(code)); };
        a.touch = [this, at](TouchPhase p, double x, double y) {
            // Streamed because std::to_string would write 5 as 5.000000. The expected strings also
            // count on the stream's six significant digits, as in 13.3333 for the paced swipe.
            std::ostringstream s;
            s << at() << toString(p) << " " << x << " " << y;
            log.push_back(s.str());
        };
        a.screenshot = [this, at](const ScriptCommand& c) { log.push_back(at() + "shot " + c.file); };
        a.quit = [this, at] { log.push_back(at() + "quit"); };
        a.fail = [this, at](const ScriptCommand& c, const std::string& reason) {
            log.push_back(at() + "fail line " + std::to_string(c.line) + ": " + reason);
        };
        ScriptPlayer::Pacing pacing;
        pacing.paced = paced;
        // Shows only where frames are shorter than this: the paced test ticks every 1 ms, yet its
        // swipe moves at 40, 50 and 60.
        pacing.moveMs = 10;
        player = std::make_unique<ScriptPlayer>(std::move(parsed.commands), std::move(a), pacing);
        // The listener and the actions hold `this`, so a ScriptRun has to stay at the address
        // where it was built.
        loop->addFrameListener([this](double) { player->tick(loop->now()); });
    }
    ~ScriptRun() {
        player.reset();
        EventLoop::setMain(nullptr);
    }
    /// Writes an event of `kind` on the events channel `ms` from now.
    void emitAt(double ms, const std::string& kind, nlohmann::json fields = nlohmann::json::object()) {
        // A time between two frames is noticed on the later one: with 10 ms frames an event
        // written at 25 is seen by the tick at 30.
        loop->setTimeout(ms, [kind, fields] { EventLog::emit(kind, fields); });
    }
};

} // namespace

TEST(ScriptPlayer, WaitsLetTheApplicationsTimePassAndInputsTakeAFrameEach) {
    // The wait starts on the frame of the key before it, 20, and so ends at 120. The key after
    // quit is there to show that quit ends the script.
    ScriptRun r("key Left\nkey Right\nwait 100\nkey Up\nscreenshot a.png\nquit\nkey Down\n");
    r.loop->advance(200, 10);
    std::vector<std::string> want = {"10:key 37", "20:key 39", "120:key 38", "130:shot a.png", "140:quit"};
    EXPECT_EQ(r.log, want);
    EXPECT_TRUE(r.player->finished());
}

TEST(ScriptPlayer, ATapBeginsAndEndsOnConsecutiveFrames) {
    ScriptRun r("tap 5 6\ntouch moved 1 2\n");
    r.loop->advance(100, 10);
    std::vector<std::string> want = {"10:began 5 6", "20:ended 5 6", "30:moved 1 2"};
    EXPECT_EQ(r.log, want);
}

TEST(ScriptPlayer, ASwipeMovesEveryFrameByElapsedTimeAndEndsAtItsSecondPoint) {
    // Begun at 10 and 40 ms long, so at 20 a quarter has passed: x is 25 and y is 75. The last
    // move and the end share frame 50, and the next input waits for 60.
    ScriptRun r("swipe 0 100 100 0 40\nkey 65\n");
    r.loop->advance(100, 10);
    std::vector<std::string> want = {"10:began 0 100", "20:moved 25 75", "30:moved 50 50", "40:moved 75 25",
                                     "50:moved 100 0", "50:ended 100 0", "60:key 65"};
    EXPECT_EQ(r.log, want);
}

TEST(ScriptPlayer, AZeroLengthSwipeEndsOnTheNextFrame) {
    // Even without a duration the beginning keeps a frame to itself, and the move to the second
    // point still comes before the end.
    ScriptRun r("swipe 1 1 9 9 0\n");
    r.loop->advance(50, 10);
    std::vector<std::string> want = {"10:began 1 1", "20:moved 9 9", "20:ended 9 9"};
    EXPECT_EQ(r.log, want);
}

TEST(ScriptPlayer, AWaitCountsFromWhenItStartsNotFromTheStart) {
    ScriptRun r("wait 30\nkey 1\nwait 30\nkey 2\nwait 0\nkey 3\n");
    r.loop->advance(200, 10);
    // The script starts on the first frame (10); a wait that ends on a frame lets the next input go out
    // on that frame, but never a second input on one frame.
    std::vector<std::string> want = {"40:key 1", "70:key 2", "80:key 3"};
    EXPECT_EQ(r.log, want);
}

TEST(ScriptPlayer, AnAwaitEndsOnTheFrameItsEventIsOnTheChannelAndTheNextInputGoesOutThen) {
    // All the fields given must match: the event at 35 has the wrong name and the one at 45 the
    // wrong kind, so the second await holds until the one at 55, seen at 60.
    ScriptRun r("await ready\nkey 1\nawait sound.end name=a channel=voice\nkey 2\n");
    r.emitAt(25, "ready");
    r.emitAt(35, "sound.end", {{"name", "b"}, {"channel", "voice"}}); // not this one
    r.emitAt(45, "sound.start", {{"name", "a"}, {"channel", "voice"}});
    r.emitAt(55, "sound.end", {{"name", "a"}, {"channel", "voice"}});
    r.loop->advance(100, 10);
    EXPECT_EQ(r.log, (std::vector<std::string>{"30:key 1", "60:key 2"}));
    EXPECT_TRUE(r.player->finished());
}

TEST(ScriptPlayer, AnAwaitCountsTheEventsFromThePreviousCommandsBeginningOn) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<double> events; ///< times at which an "x" event is written
        std::vector<std::string> log;
    };
    // An await's time runs from the frame of the command before it. In the third case key 9 goes
    // out at 60, so 15 ms are over at 75 and the failure comes on frame 80. An event ends one
    // await only: with a single event at 15, the first await ends at 20 and the second fails at
    // 50, while events at 15 and 16 are both there by frame 20 and let the two end together.
    const Case cases[] = {
        {"an event before the run's first frame counts for a first await",
         "await x 15\nkey 1\n",
         {0},
         {"10:key 1"}},
        {"an event during the previous command counts", "wait 50\nawait x 15\nkey 1\n", {20}, {"60:key 1"}},
        {"an event during the command before that does not",
         "wait 50\nkey 9\nawait x 15\nkey 1\n",
         {20},
         {"60:key 9", "80:fail line 3: no x event within 15 ms"}},
        {"an event after the previous input counts",
         "key 9\nawait x 30\nkey 1\n",
         {12},
         {"10:key 9", "20:key 1"}},
        {"two awaits need two events",
         "await x 30\nawait x 30\nkey 1\n",
         {15},
         {"50:fail line 2: no x event within 30 ms"}},
        {"and go on with the second", "await x 30\nawait x 30\nkey 1\n", {15, 16}, {"20:key 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRun r(c.script);
        for (double t : c.events) {
            // Written straight away, so it is on the channel before the loop has run a single
            // frame.
            if (t == 0)
                EventLog::emit("x");
            else
                r.emitAt(t, "x");
        }
        r.loop->advance(150, 10);
        EXPECT_EQ(r.log, c.log);
        EXPECT_TRUE(r.player->finished());
    }
}

TEST(ScriptPlayer, AnAwaitThatTimesOutFailsOnceNamingWhatDidNotComeAndPlaysNothingMore) {
    // The trailing 40 is the time limit, counted from the key at 10. An event of the right kind
    // with another ui neither ends the await nor extends it.
    ScriptRun r("key 1\nawait screen.show ui=main 40\nkey 2\nquit\n");
    r.emitAt(15, "screen.show", {{"ui", "other"}});
    r.loop->advance(200, 10);
    EXPECT_EQ(r.log,
              (std::vector<std::string>{"10:key 1", "50:fail line 2: no screen.show event with ui=main "
                                                    "within 40 ms"}));
    // A failure finishes the player without calling the quit action, so a host has to watch for
    // both.
    EXPECT_TRUE(r.player->finished());
}

TEST(ScriptPlayer, FieldsMatchTextNumbersFlagsNullAndDottedPaths) {
    const nlohmann::json event = {{"kind", "frame"},
                                  {"name", "401_en"},
                                  {"index", 3},
                                  {"t", 12.5},
                                  {"cancelled", false},
                                  {"ui", nullptr},
                                  {"window", {{"width", 1920}}},
                                  {"a.b", "dotted key"}};
    struct Case {
        const char* line;
        bool matches;
    };
    // Numbers compare by value, so 3.0 and 03 both equal 3, while text must match whole: 401 is
    // not 401_en. A flag matches its word and not 0, and a missing field does not match even an
    // empty value.
    const Case cases[] = {
        {"await frame", true},
        {"await frames", false},
        {"await frame name=401_en index=3", true},
        {"await frame name=401", false},
        {"await frame index=3.0 t=12.5", true},
        {"await frame index=03", true},
        {"await frame index=4", false},
        {"await frame index=three", false},
        {"await frame cancelled=false ui=null", true},
        {"await frame cancelled=0", false},
        {"await frame window.width=1920", true},
        {"await frame window.height=1080", false},
        {"await frame window={\"width\":1920}", true},
        {"await frame a.b=dotted", false},
        {"await frame missing=", false},
        {"await frame name=401_en index=4", false},
    };
    for (const Case& c : cases) {
        auto parsed = InputScript::parse(c.line);
        ASSERT_EQ(parsed.error, "") << c.line;
        EXPECT_EQ(ScriptPlayer::matches(parsed.commands.at(0), event), c.matches) << c.line;
    }
}

TEST(ScriptPlayer, KeyPressesAndReleasesWhileKeydownHoldsUntilKeyup) {
    // A plain key is pressed and released on one frame. The wait starts with the keydown at 20, so
    // the release comes at 2020.
    ScriptRun r("key Left\nkeydown Menu\nwait 2000\nkeyup Menu\n", true);
    r.loop->advance(2100, 10);
    std::vector<std::string> want = {"10:key 37", "10:up 37", "20:key 16777234", "2020:up 16777234"};
    EXPECT_EQ(r.log, want);
}

// A paced player goes on only when the host says that its last step was taken; the host does that here
// when `taking` is set, on every tick (a turn of the loop, 1 ms apart).
TEST(ScriptPlayer, APacedStepWaitsForItsTakenEventAndNotForAFrame) {
    ScriptRun r("tap 5 6\nkey Left\nwait 20\nswipe 0 0 40 0 30\nquit\n", false, true);
    std::vector<std::string> taken;
    bool taking = false;
    // Added after ScriptRun's own listener, so it answers a step on the turn the player made it,
    // and the player can act on that one turn later.
    r.loop->addFrameListener([&](double) {
        if (auto step = r.player->untaken(); step && taking) {
            taken.push_back(std::to_string(step->input) + "." + std::to_string(step->step));
            EventLog::emit(ScriptPlayer::TAKEN_EVENT, {{"input", step->input}, {"step", step->step}});
        }
    });
    r.loop->advance(5, 1);
    ASSERT_EQ(r.log, std::vector<std::string>{"1:began 5 6"}); // nothing more until it is taken
    // Only an event can move the player on now, so there is no time to wake it for.
    EXPECT_EQ(r.player->nextDue(r.loop->now()), std::numeric_limits<double>::infinity());
    // Another step's event, or one of another kind, does not count.
    EventLog::emit(ScriptPlayer::TAKEN_EVENT, {{"input", 1}, {"step", 2}});
    // Right input and step but the wrong kind, so the log must still hold one entry.
    EventLog::emit("touch", {{"input", 1}, {"step", 1}});
    r.loop->advance(2, 1);
    EXPECT_EQ(r.log.size(), 1u);

    taking = true;
    r.loop->advance(80, 1);
    // Taken at 8 (after the player's tick of that turn), so the tap ends at 9 and the key follows on the
    // next turn; the wait counts from the key; the swipe moves once in 10 ms, not on every turn.
    std::vector<std::string> want = {"1:began 5 6",   "9:ended 5 6",        "10:key 37",
                                     "30:began 0 0",  "40:moved 13.3333 0", "50:moved 26.6667 0",
                                     "60:moved 40 0", "60:ended 40 0",      "61:quit"};
    EXPECT_EQ(r.log, want);
    // Numbered as input.step. The wait is input 3 and has no step to take, nor has quit; the
    // swipe's last move and its end count as one step, 4.4.
    std::vector<std::string> steps = {"1.1", "1.2", "2.1", "4.1", "4.2", "4.3", "4.4"};
    EXPECT_EQ(taken, steps);
}
