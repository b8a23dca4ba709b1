#include "platform/sdl/ScriptPlayer.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace kite;

namespace {

// Plays a script on the manual clock, one tick per frame of the event loop, and writes down every action
// as "t:action".
struct ScriptRun {
    std::shared_ptr<EventLoop> loop = EventLoop::useManualClock();
    std::vector<std::string> log;
    std::unique_ptr<ScriptPlayer> player;

    explicit ScriptRun(const std::string& script, bool withKeyUp = false) {
        auto parsed = InputScript::parse(script);
        EXPECT_EQ(parsed.error, "");
        ScriptPlayer::Actions a;
        auto at = [this] {
            std::ostringstream s;
            s << loop->now() << ":";
            return s.str();
        };
        a.key = [this, at](int code) { log.push_back(at() + "key " + std::to_string(code)); };
        if (withKeyUp) a.keyUp = [this, at](int code) { log.push_back(at() + "up " + std::to_string(code)); };
        a.touch = [this, at](TouchPhase p, double x, double y) {
            std::ostringstream s;
            s << at() << toString(p) << " " << x << " " << y;
            log.push_back(s.str());
        };
        a.screenshot = [this, at](const ScriptCommand& c) { log.push_back(at() + "shot " + c.file); };
        a.quit = [this, at] { log.push_back(at() + "quit"); };
        player = std::make_unique<ScriptPlayer>(std::move(parsed.commands), std::move(a));
        loop->addFrameListener([this](double) { player->tick(loop->now()); });
    }
    ~ScriptRun() { EventLoop::setMain(nullptr); }
};

} // namespace

TEST(ScriptPlayer, WaitsLetTheApplicationsTimePassAndInputsTakeAFrameEach) {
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
    ScriptRun r("swipe 0 100 100 0 40\nkey 65\n");
    r.loop->advance(100, 10);
    std::vector<std::string> want = {"10:began 0 100", "20:moved 25 75", "30:moved 50 50", "40:moved 75 25",
                                     "50:moved 100 0", "50:ended 100 0", "60:key 65"};
    EXPECT_EQ(r.log, want);
}

TEST(ScriptPlayer, AZeroLengthSwipeEndsOnTheNextFrame) {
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

TEST(ScriptPlayer, KeyPressesAndReleasesWhileKeydownHoldsUntilKeyup) {
    ScriptRun r("key Left\nkeydown Menu\nwait 2000\nkeyup Menu\n", true);
    r.loop->advance(2100, 10);
    std::vector<std::string> want = {"10:key 37", "10:up 37", "20:key 16777234", "2020:up 16777234"};
    EXPECT_EQ(r.log, want);
}
