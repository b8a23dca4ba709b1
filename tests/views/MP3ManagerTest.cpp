/*
 * Checks how one manager shares its players among three channels: effects that may overlap, a
 * single voice and a single audio. Most cases are scripts that move a manual clock and compare the
 * timeline, where t is the loop time and pos the place in the sound, both in milliseconds.
 * pause(), resume() and stop() work on the voice, and pause(true) and stop(true) reach the audio
 * too. Later tests cover the player cache, the missing URL, the channel names and dispose().
 */
#include "views/MP3Manager.h"

#include "views/SoundTestSupport.h"

#include <functional>
#include <stdexcept>

namespace velmi::test {
namespace {

using Lines = std::vector<std::string>;

// The manager is public because the scripts are lambdas outside the class and get the fixture by
// reference.
class MP3ManagerTest : public SoundTest {
public:
    MP3Manager sounds;
};

// Each case drives the channels with sounds A and B (1,000 ms) and L (10,000 ms) and compares the timeline.
struct Script {
    const char* name;
    std::function<void(MP3ManagerTest&)> run;
    Lines expected;
};

// gtest finds this by argument lookup and prints the case name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const Script& s, std::ostream* os) {
    *os << s.name;
}

class MP3ManagerScriptTest : public MP3ManagerTest, public ::testing::WithParamInterface<Script> {};

TEST_P(MP3ManagerScriptTest, Timeline) {
    GetParam().run(*this);
    EXPECT_EQ(timeline, GetParam().expected);
}

const Script SCRIPTS[] = {
    {"EffectsOverlapAndRestart",
     [](MP3ManagerTest& t) {
         // Each URL has its own player, so the second A cuts only the first A, at 500, and plays
         // to 1500. B started at 300 and runs on undisturbed to 1300.
         t.sounds.playMp3Item("A.mp3", t.assets);
         t.loop->advance(300);
         t.sounds.playMp3Item("B.mp3", t.assets);
         t.loop->advance(200);
         t.sounds.playMp3Item("A.mp3", t.assets);
         t.loop->advance(2000);
     },
     {"start A t=0 pos=0", "start B t=300 pos=0", "stop A t=500 pos=500", "start A t=500 pos=0",
      "end B t=1300", "end A t=1500"}},
    {"VoiceReplacesVoice",
     [](MP3ManagerTest& t) {
         // Each new voice stops the one before it: A after 300 ms, then B after 200 ms. The last A
         // has the channel to itself and ends at 500 + 1000 = 1500.
         t.sounds.playMp3("A.mp3", t.assets);
         t.loop->advance(300);
         t.sounds.playMp3("B.mp3", t.assets);
         t.loop->advance(200);
         t.sounds.playMp3("A.mp3", t.assets); // its record has reset true: from the beginning
         t.loop->advance(2000);
     },
     {"start A t=0 pos=0", "stop A t=300 pos=300", "start B t=300 pos=0", "stop B t=500 pos=200",
      "start A t=500 pos=0", "end A t=1500"}},
    {"VoiceAndAudioNeverStopEachOtherNorEffects",
     [](MP3ManagerTest& t) {
         // L lasts 10,000 ms and is still playing when the script ends at 1500, so it has a start
         // line but no end line.
         t.sounds.playMp3Item("L.mp3", t.assets);
         t.sounds.playMp3("A.mp3", t.assets);
         t.sounds.playAudio("B.mp3", t.assets);
         t.loop->advance(1500);
     },
     {"start L t=0 pos=0", "start A t=0 pos=0", "start B t=0 pos=0", "end A t=1000", "end B t=1000"}},
    {"PauseAndResumeDropTheCompletionAction",
     [](MP3ManagerTest& t) {
         // With its action intact A would start B 200 ms after its end. After the resume at 1000 A
         // plays its remaining 600 ms to 1600, and no B follows.
         t.sounds.playMp3(
             "A.mp3", t.assets,
             Vars{{"completeDelay", 200}, {"completeAction", [&t] { t.sounds.playMp3("B.mp3", t.assets); }}});
         t.loop->advance(400);
         t.sounds.pause();
         t.loop->advance(600);
         t.sounds.resume();
         t.loop->advance(2000);
     },
     {"start A t=0 pos=0", "stop A t=400 pos=400", "start A t=1000 pos=400", "end A t=1600"}},
    {"PauseThenVoiceBThenResumeSoundTogether",
     [](MP3ManagerTest& t) {
         t.sounds.playMp3("A.mp3", t.assets);
         t.loop->advance(400);
         t.sounds.pause();
         t.sounds.playMp3("B.mp3", t.assets);
         t.loop->advance(100);
         // The resume does not stop B, so both sound at once: A goes on from 400 and ends at 1100,
         // B ends at 1400. The voice is A again from here.
         t.sounds.resume();
         EXPECT_EQ(t.sounds.voice(), t.sounds.player("A.mp3"));
         t.loop->advance(2000);
     },
     {"start A t=0 pos=0", "stop A t=400 pos=400", "start B t=400 pos=0", "start A t=500 pos=400",
      "end A t=1100", "end B t=1400"}},
    {"VoiceWaitingForItsCompletionIsNotRunning",
     // A new voice does not stop it, pause does not remember it, and its completion still fires.
     [](MP3ManagerTest& t) {
         t.sounds.playMp3("A.mp3", t.assets,
                          Vars{{"completeDelay", 200}, {"completeAction", t.mark("complete")}});
         t.loop->advance(1100);
         // At 1100 A has ended and its completion is due at 1200, so this pause finds nothing
         // running. The next one, at 1150, remembers L, which is why the resume at 1250 starts L.
         t.sounds.pause();
         t.loop->advance(50);
         t.sounds.playMp3("L.mp3", t.assets);
         t.sounds.pause();
         t.loop->advance(100);
         t.sounds.resume();
         t.loop->advance(100);
     },
     {"start A t=0 pos=0", "end A t=1000", "start L t=1150 pos=0", "stop L t=1150 pos=0", "complete t=1200",
      "start L t=1250 pos=0"}},
    {"ResumeWithoutPauseOrTwiceDoesNothing",
     [](MP3ManagerTest& t) {
         t.sounds.playMp3("A.mp3", t.assets);
         // Nothing has been paused yet, so A must play on without a break. The last resume of the
         // script finds its memory already used up.
         t.sounds.resume();
         t.loop->advance(300);
         t.sounds.pause();
         t.sounds.resume();
         t.sounds.resume();
         t.loop->advance(100);
     },
     {"start A t=0 pos=0", "stop A t=300 pos=300", "start A t=300 pos=300"}},
    {"SecondPauseKeepsTheFirstMemory_StopLeavesIt",
     [](MP3ManagerTest& t) {
         t.sounds.playMp3("L.mp3", t.assets);
         t.loop->advance(300);
         t.sounds.pause();
         // L is already silent, so this pause has nothing new to remember, and the stop after it
         // leaves the memory alone too. The resume at 400 continues L at 300.
         t.sounds.pause();
         t.sounds.stop();
         t.loop->advance(100);
         t.sounds.resume();
         t.loop->advance(100);
     },
     {"start L t=0 pos=0", "stop L t=300 pos=300", "start L t=400 pos=300"}},
    {"AfterAResumeTheVoiceContinuesWhereANewerVoiceStoppedIt",
     [](MP3ManagerTest& t) {
         t.sounds.playMp3("L.mp3", t.assets);
         t.loop->advance(300);
         t.sounds.pause();
         t.sounds.resume();
         t.loop->advance(200);
         t.sounds.playMp3("A.mp3", t.assets);
         t.loop->advance(100);
         // Started on the player itself and not through the manager, so A is not stopped. L goes
         // on at 500, where A cut it off, because the resume left it set to continue.
         t.sounds.player("L.mp3")->play();
     },
     {"start L t=0 pos=0", "stop L t=300 pos=300", "start L t=300 pos=300", "stop L t=500 pos=500",
      "start A t=500 pos=0", "start L t=600 pos=500"}},
    {"ResumedAudioPlaysItsOwnRecordAgain",
     [](MP3ManagerTest& t) {
         t.sounds.playAudio("A.mp3", t.assets, Vars{{"loopsAction", t.mark("loops")}});
         t.loop->advance(300);
         t.sounds.pause(); // the voice only
         t.sounds.pause(true);
         t.loop->advance(100);
         // The audio starts over at 0 when resumed and calls its loopsAction again, unlike a
         // voice, which goes on where it was paused.
         t.sounds.resume();
         t.loop->advance(1500);
     },
     {"start A t=0 pos=0", "loops t=0", "stop A t=300 pos=300", "start A t=400 pos=0", "loops t=400",
      "end A t=1400"}},
    {"StopAudioBetweenPassesCancelsTheRepeat",
     [](MP3ManagerTest& t) {
         t.sounds.playAudio("A.mp3", t.assets, Vars{{"loops", 3}, {"delay", 500}});
         t.loop->advance(1200);
         // The second pass is due at 1500, so at 1200 no sound is playing and the timeline gets no
         // stop line. The waiting repeat has to go all the same.
         t.sounds.stop(true);
         EXPECT_FALSE(t.sounds.audio());
         t.loop->advance(3000);
     },
     {"start A t=0 pos=0", "end A t=1000"}},
};

// The case names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, MP3ManagerScriptTest, ::testing::ValuesIn(SCRIPTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MP3ManagerTest, OnePlayerPerExactUrl) {
    auto a = sounds.playMp3Item("assets/mp3/1/A.mp3", assets);
    auto b = sounds.playMp3Item("A.mp3", assets);
    // Both URLs end in A.mp3, but the whole string is the key, so they do not share a player.
    EXPECT_NE(a, b);
    EXPECT_EQ(sounds.playMp3("A.mp3"), b) << "one player for effect and voice";
    EXPECT_EQ(b->asset(), assets) << "a cached player given no manager keeps its own";
    EXPECT_EQ(sounds.player("assets/mp3/1/A.mp3"), a);
    EXPECT_EQ(engine->plays().size(), 3u);
}

TEST_F(MP3ManagerTest, EveryPlayNeedsAUrl) {
    using Play = std::shared_ptr<MP3Player> (MP3Manager::*)(
        const std::string&, std::shared_ptr<kite::AssetManager>, std::optional<Vars>);
    // The three methods have one signature, so a member pointer lets the same check run on each of
    // them.
    for (Play play :
         {Play(&MP3Manager::playMp3Item), Play(&MP3Manager::playMp3), Play(&MP3Manager::playAudio)}) {
        try {
            (sounds.*play)("", assets, std::nullopt);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "url cann't be null");
        }
    }
    EXPECT_TRUE(engine->plays().empty());
}

TEST_F(MP3ManagerTest, PlayersTellTheirChannel) {
    sounds.playMp3Item("A.mp3", assets);
    sounds.playMp3("B.mp3", assets);
    sounds.playAudio("L.mp3", assets);
    // Stops the voice and the audio but not the effect. The resume then starts the voice first and
    // the audio second, which makes the last two entries below.
    sounds.pause(true);
    sounds.resume();
    std::vector<std::string> channels;
    for (const auto& e : events)
        if (e["kind"] == "sound.start") channels.push_back(e["channel"]);
    EXPECT_EQ(channels, (Lines{"effect", "voice", "audio", "voice", "audio"}));
}

TEST_F(MP3ManagerTest, DisposeStopsEveryRoleAndDropsProgress) {
    int reports = 0;
    sounds.playMp3Item("L.mp3", assets, Vars{{"percentAction", [&](double) { ++reports; }}});
    sounds.playMp3("A.mp3", assets);
    sounds.playAudio("B.mp3", assets);
    loop->advance(100, 50);
    // Proves that reports were coming in before dispose(). Without it the zero further down would
    // show nothing.
    ASSERT_GT(reports, 0);
    reports = 0;
    sounds.dispose();
    loop->advance(200, 50);
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(sounds.voice());
    EXPECT_FALSE(sounds.audio());
    EXPECT_FALSE(sounds.player("A.mp3")->running());
    EXPECT_TRUE(sounds.player("L.mp3")->running()) << "an effect plays on";
    // dispose() also has to forget what a resume could bring back.
    sounds.resume();
    EXPECT_FALSE(sounds.player("A.mp3")->running()) << "nothing left to resume";
}

} // namespace
} // namespace velmi::test
