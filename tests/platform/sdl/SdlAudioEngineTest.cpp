/*
 * Plays sounds through SdlAudioEngine in real time, by default on SDL's dummy driver so that no
 * sound card is needed. The fixture installs a real event loop as the main one, and the tests run
 * it until an end callback has come or a timeout passes, because ends are reported from that loop.
 * The last test has SDL write the mixed output to a file and measures the silence between two
 * sounds in its samples.
 */
#include "platform/sdl/SdlAudioEngine.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using namespace kite;

namespace {

std::vector<std::uint8_t> readFixture(const std::string& name) {
    // A file that cannot be opened gives an empty vector and no error, so callers have to check
    // what they make of the bytes.
    std::ifstream in(std::string(VELMI_FIXTURES) + "/audio/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// A square wave that never crosses zero samples, so silence around it is easy to find.
std::shared_ptr<Sound> square(double ms, std::int16_t level) {
    // There are 44.1 frames to a millisecond, so 300 ms gives about 13230.
    const auto frames = static_cast<std::size_t>(ms * 44.1);
    std::vector<std::int16_t> s;
    for (std::size_t i = 0; i < frames; ++i) {
        // The sign flips every 50 frames while the size stays at the level, so a sample's absolute
        // value tells which sound it belongs to.
        const auto v = static_cast<std::int16_t>((i / 50) % 2 ? level : -level);
        // Left and right get the same value, so reading one channel of a recording is enough.
        s.push_back(v);
        s.push_back(v);
    }
    return std::make_shared<Sound>(44100, 2, std::move(s));
}

/// Sets an environment variable for the life of the object.
struct ScopedEnv {
    std::string name, old;
    bool had;
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned. A separate flag tells an unset variable from an empty one, so the destructor can
    // restore either state.
    ScopedEnv(const char* n, const std::string& value) : name(n), had(std::getenv(n) != nullptr) {
        if (had) old = std::getenv(n);
        setenv(n, value.c_str(), 1);
    }
    ~ScopedEnv() { had ? setenv(name.c_str(), old.c_str(), 1) : unsetenv(name.c_str()); }
};

struct SdlAudioEngineTest : ::testing::Test {
    std::shared_ptr<EventLoop> loop =
        std::make_shared<EventLoop>(); // real clock: the device runs in real time
    void SetUp() override {
        EventLoop::setMain(loop);
        // The 0 keeps a driver that the environment already names.
        setenv("SDL_AUDIODRIVER", "dummy", 0); // when run outside ctest
    }
    void TearDown() override {
        // The engine goes before the loop that its end callbacks run on.
        AudioEngine::setInstance(nullptr);
        EventLoop::setMain(nullptr);
    }
};

} // namespace

TEST_F(SdlAudioEngineTest, PlaysADecodedMp3ToItsEndOnTheLoopThread) {
    ASSERT_TRUE(SdlAudioEngine::install());
    auto sound = Sound::decodeMp3(readFixture("hello44.mp3"));
    ASSERT_NE(sound, nullptr);

    const auto started = std::chrono::steady_clock::now();
    auto ch = AudioEngine::instance().play(sound, 0);
    ASSERT_NE(ch, nullptr);
    std::thread::id endThread;
    bool ended = false;
    double endedAt = 0;
    // Setting the callback after play loses nothing: the end is delivered by the loop, which does
    // not run until runUntil below.
    ch->setOnEnd([&] {
        ended = true;
        endThread = std::this_thread::get_id();
        endedAt = loop->now();
    });
    ASSERT_TRUE(loop->runUntil([&] { return ended; }, 5000));
    const double took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(endThread, std::this_thread::get_id());
    EXPECT_FALSE(ch->isPlaying());
    // A channel that played out stands at the full length of its sound.
    EXPECT_DOUBLE_EQ(ch->position(), sound->lengthMs());
    EXPECT_LE(ch->endTime(), endedAt);       // on the timeline the end is already past when it is reported
    EXPECT_GT(took, sound->lengthMs() - 60); // the dummy device plays in real time
}

TEST_F(SdlAudioEngineTest, StopKeepsThePositionAndCancelsTheEnd) {
    ASSERT_TRUE(SdlAudioEngine::install());
    auto& engine = AudioEngine::instance();
    auto ch = engine.play(square(400, 3000), 0);
    ASSERT_NE(ch, nullptr);
    bool ended = false;
    ch->setOnEnd([&] { ended = true; });
    // Minus one stands for not stopped yet, and the first runUntil below waits for it to change.
    double at = -1;
    loop->setTimeout(150, [&] {
        ch->stop();
        at = ch->position();
    });
    ASSERT_TRUE(loop->runUntil([&] { return at >= 0; }, 2000));
    // The bounds are wide around the 150 ms of the timer because the device and the loop both run
    // in real time.
    EXPECT_GT(at, 100);
    EXPECT_LT(at, 250);
    // The condition is never true, so this runs the loop for the full 500 ms. That is longer than
    // what was left of the 400 ms sound, so an end that had not been cancelled would have arrived
    // by now.
    loop->runUntil([] { return false; }, 500);
    EXPECT_FALSE(ended);
    EXPECT_DOUBLE_EQ(ch->position(), at);
}

TEST_F(SdlAudioEngineTest, InstallFailsAndKeepsTheEngineWhenNoDeviceOpens) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    std::string traced;
    // The sink writes into a local string, so it has to be taken out again before the test
    // returns.
    setTraceSink([&](std::string_view line) { traced += std::string(line) + "\n"; });
    AudioEngine* before = &AudioEngine::instance();
    EXPECT_FALSE(SdlAudioEngine::install());
    setTraceSink(nullptr);
    EXPECT_EQ(&AudioEngine::instance(), before);
    // The engine left in place gives no channel, so callers of play have to expect null.
    EXPECT_EQ(AudioEngine::instance().play(square(10, 1), 0), nullptr);
    EXPECT_NE(traced.find("audio:"), std::string::npos) << traced;
}

// The mixed output of A, then B asked for 200 ms after A's end, recorded by SDL's disk driver: the
// silence between them in the samples.
TEST_F(SdlAudioEngineTest, SoundTimedAfterAnEndKeepsItsGapInTheMixedOutput) {
    const std::string file = std::string(VELMI_BINARY_DIR) + "/audio-gap.raw";
    // Removes a recording left by an earlier run, so that old samples cannot be measured.
    std::remove(file.c_str());
    {
        // The variables are needed only while the device opens, so they are restored at the end of
        // this block.
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv out("SDL_DISKAUDIOFILE", file);
        auto engine = SdlAudioEngine::open();
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(engine->driver(), "disk");
        AudioEngine::setInstance(engine);
    }
    // The two levels differ so that each sound can be recognised in the recording.
    auto a = square(300, 5000);
    auto b = square(300, 7000);
    std::shared_ptr<SoundChannel> chA, chB;
    bool bEnded = false;
    // What the sound player does for a delayed completion action that starts the next voice.
    loop->setTimeout(100, [&] { // let the device settle first
        chA = AudioEngine::instance().play(a, 0);
        ASSERT_NE(chA, nullptr);
        chA->setOnEnd([&] {
            // Counts from A's end on the timeline and not from now, because the callback comes
            // somewhat later. If A ends at 400 and this runs at 412, the timer gets 188 ms and B
            // is still due at 600.
            const double at = chA->endTime() + 200;
            // The time is captured by value because it is a local of the outer callback, which has
            // returned when the timer fires.
            loop->setTimeout(at - loop->now(), [&, at] {
                // Must be in scope when play is called, as it carries the start time. Without it B
                // would start whenever the timer happened to fire.
                AudioEngine::StartAt timed(at);
                chB = AudioEngine::instance().play(b, 0);
                ASSERT_NE(chB, nullptr);
                chB->setOnEnd([&] { bEnded = true; });
            });
        });
    });
    ASSERT_TRUE(loop->runUntil([&] { return bEnded; }, 5000));
    loop->runUntil([] { return false; }, 100);
    AudioEngine::setInstance(nullptr); // closes the device and the file

    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
    // A frame is two 16-bit samples, 4 bytes.
    const std::size_t frames = bytes.size() / 4;
    std::int64_t lastA = -1, firstB = -1, firstA = -1;
    for (std::size_t f = 0; f < frames; ++f) {
        const int v = std::abs(samples[2 * f]);
        if (v == 5000) {
            if (firstA < 0) firstA = std::int64_t(f);
            lastA = std::int64_t(f);
        }
        if (v == 7000 && firstB < 0) firstB = std::int64_t(f);
    }
    ASSERT_GE(firstA, 0);
    ASSERT_GT(firstB, lastA);
    // From its first to its last frame A takes exactly its own length, so nothing was inserted
    // into it or dropped from it.
    EXPECT_EQ(lastA - firstA + 1, std::int64_t(a->frames()));
    // The 1 is taken off to count only the frames in between: with A's last frame at 99 and B's
    // first at 8920 there are 8820 of them, which is 200 ms.
    const double gapMs = double(firstB - lastA - 1) * 1000.0 / 44100;
    std::printf("gap between A's end and B's start in the mixed output: %.3f ms (%lld frames)\n", gapMs,
                static_cast<long long>(firstB - lastA - 1));
    EXPECT_NEAR(gapMs, 200, 10);
}
