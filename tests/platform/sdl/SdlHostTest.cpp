/*
 * Checks the SDL host from its command line to its exit code. Option parsing and the search for
 * the install folder are tested as plain static calls. The other tests start a headless host,
 * queue SDL events or set timers on the main event loop, and let run() work through them until a
 * quit ends it. Results come back through Runtime listeners, the stage's touch events and the
 * events log, which the fixture collects through a sink. Runtime, the event loop and the log sink
 * are shared by the whole process, so each test that starts a host resets the Runtime before and
 * after.
 */
#include "platform/sdl/SdlHost.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"
#include "platform/display/DisplayFramework.h"
#include "platform/display/Touch.h"
#include "platform/sdl/HostOptions.h"
#include "platform/sdl/KeyMap.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlVideo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace kite;

TEST(HostOptions, ReadsEveryOption) {
    auto p = HostOptions::parse({"--headless", "--window", "1280x720", "--script", "s.txt", "--events",
                                 "e.jsonl", "--storage", "/tmp/st"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.windowWidth, 1280);
    EXPECT_EQ(p.options.windowHeight, 720);
    EXPECT_EQ(p.options.scriptFile, "s.txt");
    EXPECT_EQ(p.options.eventsFile, "e.jsonl");
    EXPECT_EQ(p.options.storageDir, "/tmp/st");

    // The seed is 2^64 - 1, the largest value 64 unsigned bits hold, so parsing through a signed
    // or floating-point type would show here. One more is refused in the table of bad options
    // below.
    auto monkey = HostOptions::parse({"--headless", "--monkey", "100000", "--seed", "18446744073709551615"});
    ASSERT_EQ(monkey.error, "");
    EXPECT_EQ(monkey.options.monkeyInputs, 100000u);
    EXPECT_EQ(monkey.options.monkeySeed, 18446744073709551615u);

    // The defaults: no monkey inputs is 0, which cannot be confused with a given count because
    // --monkey 0 is refused, and the seed is 1 unless set.
    auto none = HostOptions::parse({});
    EXPECT_EQ(none.options.monkeyInputs, 0u);
    EXPECT_EQ(none.options.monkeySeed, 1u);
    EXPECT_EQ(none.error, "");
    EXPECT_FALSE(none.options.headless);
    EXPECT_FALSE(none.options.windowWidth);
    EXPECT_TRUE(HostOptions::parse({"--help"}).options.help);
    EXPECT_TRUE(HostOptions::parse({"--version"}).options.version);
    EXPECT_TRUE(HostOptions::parse({"--verbose"}).options.verbose);
    EXPECT_TRUE(HostOptions::parse({"--offline"}).options.offline);
    EXPECT_FALSE(none.options.offline);
}

TEST(HostOptions, ValuesAfterAnEqualsSign) {
    // Both spellings may be mixed on one command line: --events takes the next argument while its
    // neighbours carry their value after the sign.
    auto p = HostOptions::parse(
        {"--window=1280x720", "--script=s=1.txt", "--events", "e.jsonl", "--storage=/tmp/st"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.windowWidth, 1280);
    EXPECT_EQ(p.options.windowHeight, 720);
    EXPECT_EQ(p.options.scriptFile, "s=1.txt"); // only the first "=" splits
    EXPECT_EQ(p.options.eventsFile, "e.jsonl");
    EXPECT_EQ(p.options.storageDir, "/tmp/st");
}

TEST(HostOptions, RefusesWhatItDoesNotUnderstand) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // An entry with only the end of a message checks just the quoted value. The numbers lie right
    // outside the limits: 0 and 10000001 around 1 to 10000000, and 2^64 for the seed. An unknown
    // option is quoted whole, as '--frob=1', but a bad value is quoted without its option, as
    // '1280'.
    const Case cases[] = {
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
        {{"--headless", "extra"}, "unknown option 'extra'"},
        {{"--script"}, "option --script needs a value"},
        {{"--events", ""}, "option --events needs a value"},
        {{"--storage"}, "option --storage needs a value"},
        {{"--window"}, "option --window needs a value"},
        {{"--window", "1280"}, "option --window needs a size like 1280x720, not '1280'"},
        {{"--window", "0x720"}, "not '0x720'"},
        {{"--window", "1280x-1"}, "not '1280x-1'"},
        {{"--window", "axb"}, "not 'axb'"},
        {{"--window=1280"}, "option --window needs a size like 1280x720, not '1280'"},
        {{"--script="}, "option --script needs a value"},
        {{"--headless=yes"}, "option --headless takes no value"},
        {{"--version=2"}, "option --version takes no value"},
        {{"--frob=1"}, "unknown option '--frob=1'"},
        {{"--window", "1280x720x3"}, "not '1280x720x3'"},
        {{"--monkey", "0"}, "option --monkey needs a whole number from 1 to 10000000, not '0'"},
        {{"--monkey", "10000001"}, "not '10000001'"},
        {{"--monkey", "-5"}, "not '-5'"},
        {{"--monkey", "1e3"}, "not '1e3'"},
        {{"--monkey"}, "option --monkey needs a value"},
        {{"--seed", "x"}, "option --seed needs a whole number, not 'x'"},
        {{"--seed", "18446744073709551616"}, "not '18446744073709551616'"},
        {{"--monkey", "5", "--script", "s.txt"}, "options --monkey and --script exclude each other"},
    };
    for (const Case& c : cases) {
        auto p = HostOptions::parse(c.args);
        EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
    }
    EXPECT_NE(HostOptions::usage("app").find("usage: app [--headless]"), std::string::npos);
    EXPECT_NE(HostOptions::usage("app").find("--script FILE"), std::string::npos);
}

// The steps build on each other: every folder created stays for the checks after it, so a
// candidate that is missing in one check can exist in the next. Reordering them changes the
// expected answers.
TEST(SdlHost, InstallDirOfABuildFolderAndOfAnInstalledBinary) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side out of each other's folders; the
    // removal clears what an earlier run with the same id may have left.
    fs::path root = fs::temp_directory_path() / ("kite-install-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // An output stream does not create folders, so the parents come first. The temporary stream
    // closes at the end of its statement, so the file is on disk when the lambda returns.
    auto touch = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    AppIdentity id;
    id.descriptorFile = "app.xml";
    id.dataFromBin = "../share/app";
    // Only named here: this folder gets its assets near the end, so until then it cannot be chosen
    // for having them.
    id.dataDir = root / "usr/share/app";
    id.treeDir = root / "tree";
    fs::create_directories(root / "tree/assets");

    // A build folder inside the tree (descriptor beside the binary): the nearest parent with assets.
    fs::create_directories(root / "tree/build/bin");
    touch(root / "tree/build/bin/app.xml");
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "tree/build/bin", nullptr), root / "tree");
    // A build folder elsewhere: the tree it was configured from, even below a stray assets/ folder; a
    // package copied beside the binary wins.
    touch(root / "elsewhere/app.xml");
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "elsewhere", nullptr), root / "tree");
    fs::create_directories(root / "stray/assets");
    touch(root / "stray/build/app.xml");
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "stray/build", nullptr), root / "tree");
    fs::create_directories(root / "stray/build/assets");
    // The same call as above with a different answer: assets/ now lies right beside the binary and
    // goes before the configured tree.
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "stray/build", nullptr), root / "stray/build");
    // Inside the tree the search stops at the tree: an assets/ folder above it is not looked at.
    fs::create_directories(root / "assets");
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "tree/build/bin", nullptr), root / "tree");
    // Installed: bin/../share/app, else the compiled-in data folder, else the first place looked in.
    fs::create_directories(root / "prefix/bin");
    // With no descriptor beside it the binary counts as installed, and the assets/ folder two
    // levels up is not picked. Neither candidate exists yet, so the first is returned all the
    // same. Paths compare element by element, so the result must come without the "bin/.." in it.
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "prefix/bin", nullptr), root / "prefix/share/app");
    fs::create_directories(root / "usr/share/app/assets");
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "prefix/bin", nullptr), root / "usr/share/app");
    fs::create_directories(root / "prefix/share/app/assets");
    // Both candidates have assets now, and the one relative to the binary goes first, so a moved
    // installation finds its own data.
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "prefix/bin", nullptr), root / "prefix/share/app");
    // The override wins over everything; an empty one counts as unset.
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "prefix/bin", "/opt/app"), "/opt/app");
    EXPECT_EQ(SdlHost::findInstallDir(id, root / "prefix/bin", ""), root / "prefix/share/app");
    fs::remove_all(root);
}

namespace {

// A headless host on a 640 × 480 window showing a 320 × 180 stage (scale 2, bars of 60 px), with the
// events channel read through a sink.
class HostRun : public ::testing::Test {
protected:
    // The sink is set before the host starts, so events logged during the start are collected too.
    // The framework is made only after the start has succeeded; if the start fails, the test body
    // is skipped and TearDown meets an empty pointer, which it can reset.
    void SetUp() override {
        Runtime::instance().reset();
        EventLog::setSink([this](const nlohmann::json& e) { events.push_back(e); });
        const char* argv[] = {"velmi", "--headless", "--window", "640x480"};
        ASSERT_TRUE(host.start(4, const_cast<char**>(argv)));
        framework = std::make_unique<DisplayFramework>([] { return std::make_shared<Container>(); }, 320, 180,
                                                       Rect{0, 0, 640, 480});
        framework->start();
    }
    // The sink captures the fixture, so it goes first: events is declared after host and therefore
    // destroyed before it, and an event logged while the host closes would otherwise land in a
    // dead vector.
    void TearDown() override {
        EventLog::setSink(nullptr);
        framework.reset();
        Runtime::instance().reset();
    }
    // Keeps the order in which the events were logged. Subscripting a const json needs the key to
    // exist, so this relies on each logged event having a kind.
    std::vector<nlohmann::json> ofKind(const std::string& kind) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events)
            if (e["kind"] == kind) out.push_back(e);
        return out;
    }
    // SDL copies the event into its queue, so a caller may change a field and push the same
    // variable again. A failed assertion leaves only this helper, not the test that called it.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

    static AppIdentity identity() {
        AppIdentity id;
        id.dataDir = VELMI_SOURCE_DIR; // the tree's package, as for an installed program
        return id;
    }

    SdlHost host{identity()};
    std::unique_ptr<DisplayFramework> framework;
    std::vector<nlohmann::json> events;
};

} // namespace

// Nothing is run here: the capabilities must be complete once start() in SetUp has returned.
TEST_F(HostRun, FillsTheRuntimeFromSdl) {
    const Capabilities& caps = Runtime::instance().capabilities();
    EXPECT_EQ(caps.os, SDL_GetPlatform());
    EXPECT_EQ(caps.manufacturer, "Kite Linux");
    EXPECT_TRUE(caps.isDesktop);
    EXPECT_EQ(caps.platformCode, "LNX");
    EXPECT_EQ(caps.screenWidth, 640); // windowed: the window's size
    EXPECT_EQ(caps.screenHeight, 480);
    EXPECT_NE(caps.capabilityText.find("OS=Linux"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(Runtime::instance().installDir() / "assets"));
}

// Everything except the pad's press and the quit is queued before run(), so the host meets the
// events in the order they are pushed here. The expected lists at the end depend on that order.
TEST_F(HostRun, SdlEventsBecomeKeysTouchesActivationAndQuit) {
    std::vector<int> keys;
    Runtime::instance().addKeyListener([&](KeyboardEvent& e) { keys.push_back(e.keyCode()); });
    int deactivated = 0, activated = 0;
    Runtime::instance().addDeactivateListener([&] { ++deactivated; });
    Runtime::instance().addActivateListener([&] { ++activated; });

    // A remote that SDL sees as a game controller, attached before the run: opened as it is reported.
    SDL_VirtualJoystickDesc pad{};
    // SDL refuses a virtual joystick description whose version it does not know.
    pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // The result is a device index, negative on failure. Button events carry an instance id
    // instead, so it is converted before the press is pushed.
    int padDevice = SDL_JoystickAttachVirtualEx(&pad);
    ASSERT_GE(padDevice, 0) << SDL_GetError();

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_APPLICATION;
    push(e);
    e.key.keysym.sym = SDLK_AC_BACK;
    e.key.repeat = 1; // repeats are delivered
    push(e);
    e.key.repeat = 0;
    e.key.keysym.sym = SDLK_QUOTE; // 39 in SDL, as the remote's Right: not Right
    push(e);
    e.key.keysym.sym = SDLK_SELECT; // OK of Android TV remotes
    push(e);

    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN; // made by SDL from a finger: dropped
    m.button.which = SDL_TOUCH_MOUSEID;
    m.button.button = SDL_BUTTON_LEFT;
    // Window (100, 100) is stage (50, 20), since 100 / 2 = 50 and (100 - 60) / 2 = 20. The place
    // would be valid for a touch, so only the mouse id can be why it is dropped.
    m.button.x = 100;
    m.button.y = 100;
    push(m);
    m.button.which = 0; // a real click on the bar above the stage: dropped
    // Stage y would be (30 - 60) / 2 = -15. The release that follows has no touch to end and must
    // be dropped as well.
    m.button.y = 30;
    push(m);
    m.type = SDL_MOUSEBUTTONUP;
    push(m);

    SDL_Event f{};
    f.type = SDL_FINGERDOWN; // at window pixel (160, 240): stage (80, 90)
    f.tfinger.fingerId = 3;
    // SDL gives finger positions as fractions of the window: 0.25 × 640 = 160 and 0.5 × 480 = 240.
    // Taking off the 60 px bar and dividing by the scale of 2 gives the stage point.
    f.tfinger.x = 0.25f;
    f.tfinger.y = 0.5f;
    push(f);
    f.type = SDL_FINGERUP;
    push(f);

    // A touch under way when the window loses focus is cancelled there, not released; its finger's later
    // steps are ignored.
    f.type = SDL_FINGERDOWN;
    push(f);
    SDL_Event w{};
    w.type = SDL_WINDOWEVENT;
    w.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(w);
    f.type = SDL_FINGERUP;
    push(f);

    w.window.event = SDL_WINDOWEVENT_HIDDEN; // not a deactivation on a desktop
    push(w);
    w.window.event = SDL_WINDOWEVENT_MINIMIZED;
    push(w);
    // Minimized twice in a row: the second must not count as another deactivation.
    push(w);
    w.window.event = SDL_WINDOWEVENT_RESTORED;
    push(w);
    // The controllers are opened once the first frame is out (and the pad reported): the pad's press and
    // the quit come after that.
    auto hostPresent = host.video()->renderer()->onPresent;
    // Later frames must not schedule the press and the quit again, or the key list would get extra
    // entries.
    bool padPressed = false;
    // The host's own handler is replaced, so it is kept and called first; without it, what the
    // host does on a presented frame would not happen.
    host.video()->renderer()->onPresent = [&] {
        hostPresent();
        if (padPressed) return;
        padPressed = true;
        EventLoop::main().setTimeout(20, [&] {
            SDL_Event b{};
            b.type = SDL_CONTROLLERBUTTONDOWN;
            // Looked up inside the timer, when the host has had time to open the pad after the
            // first frame.
            b.cbutton.which = SDL_JoystickGetDeviceInstanceID(padDevice);
            b.cbutton.button = SDL_CONTROLLER_BUTTON_START;
            push(b);
            b.cbutton.which += 100; // a controller that was never opened
            push(b);
            SDL_Event q{};
            q.type = SDL_QUIT;
            push(q);
        });
    };

    std::vector<TouchPhase> delivered;
    framework->stage()->addEventListener(EventType::TOUCH, [&](Event& ev) {
        for (const Touch& t : static_cast<TouchEvent&>(ev).touches())
            delivered.push_back(t.phase);
    });

    EXPECT_EQ(host.run(), 0);
    // SDL keeps the virtual device for the whole process, so it is detached before the checks: a
    // failing ASSERT below would return early and leave it attached for later tests.
    SDL_JoystickDetachVirtual(padDevice);
    // The last MENU is the pad's START button. The press with the foreign controller id adds
    // nothing, or there would be a sixth entry.
    EXPECT_EQ(keys, (std::vector<int>{KeyCode::MENU, KeyCode::BACK, SDLK_QUOTE | KeyMap::OTHER_KEY,
                                      KeyCode::ENTER, KeyCode::MENU}));
    // Two touches: one pressed and released, one cancelled by the focus loss. The finger's later
    // release and all the mouse events leave no trace.
    EXPECT_EQ(delivered, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended, TouchPhase::Began,
                                                  TouchPhase::Cancelled}));
    auto touches = ofKind("touch");
    // Stops here if the count is wrong, since the lines below index up to the fourth entry.
    ASSERT_EQ(touches.size(), 4u);
    EXPECT_EQ(touches[3]["phase"], "cancelled");
    EXPECT_DOUBLE_EQ(touches[3]["x"].get<double>(), 80);
    EXPECT_EQ(touches[0]["phase"], "began");
    EXPECT_DOUBLE_EQ(touches[0]["x"].get<double>(), 80);
    EXPECT_DOUBLE_EQ(touches[0]["y"].get<double>(), 90);
    EXPECT_EQ(touches[1]["phase"], "ended");
    // One each, although focus loss, hiding and two minimizings came before the single restore.
    EXPECT_EQ(deactivated, 1);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(ofKind("quit").size(), 1u);
}

// Headless, the host sleeps in the loop's wait: an SDL event pushed from another thread ends that wait
// as a posted task does (the wait below would otherwise run to its 30 s and find nothing).
TEST_F(HostRun, AnEventPushedFromAnotherThreadWakesTheHeadlessLoop) {
    bool woken = false;
    std::vector<int> keys;
    Runtime::instance().addKeyListener([&](KeyboardEvent& e) { keys.push_back(e.keyCode()); });
    // The timer fires inside run(), so the wait below happens on the loop's own thread, with the
    // other thread started just before it.
    EventLoop::main().setTimeout(0, [&] {
        std::thread pusher([] {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = SDLK_RIGHT;
            SDL_PushEvent(&e);
        });
        woken = EventLoop::main().waitForTask(30000);
        // Joined before the thread object goes out of scope; destroying a joinable std::thread
        // terminates the program.
        pusher.join();
        // Quitting from a fresh timer gives the loop another turn, in which the pushed key can
        // still be handled and reach the listener.
        EventLoop::main().setTimeout(0, [] { Runtime::instance().quit(0); });
    });
    EXPECT_EQ(host.run(), 0);
    EXPECT_TRUE(woken);
    EXPECT_EQ(keys, std::vector<int>{KeyCode::RIGHT});
}

TEST_F(HostRun, DisplayOrientationEventsReachTheOrientationListeners) {
    std::vector<std::string> seen;
    Runtime::instance().addOrientationListener([&](OrientationChange& change) {
        seen.push_back(change.afterOrientation);
        // Only the first change is refused, so the log must tell a cancelled change from an
        // accepted one.
        if (change.afterOrientation == "default") change.preventDefault();
    });
    SDL_Event d{};
    d.type = SDL_DISPLAYEVENT;
    d.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    for (int orientation :
         {SDL_ORIENTATION_PORTRAIT, SDL_ORIENTATION_PORTRAIT_FLIPPED, SDL_ORIENTATION_LANDSCAPE,
          SDL_ORIENTATION_LANDSCAPE_FLIPPED, SDL_ORIENTATION_UNKNOWN}) {
        d.display.data1 = orientation;
        push(d);
    }
    d.display.event = SDL_DISPLAYEVENT_CONNECTED; // not an orientation
    push(d);
    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q);
    EXPECT_EQ(host.run(), 0);
    // Four names for five orientations: the unknown one, like the connected event, reaches no
    // listener and is not logged. Portrait is "default" and landscape is "rotatedRight".
    EXPECT_EQ(seen, (std::vector<std::string>{"default", "upsideDown", "rotatedRight", "rotatedLeft"}));
    auto reported = ofKind("orientation");
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[0]["cancelled"], true);
    EXPECT_EQ(reported[1]["cancelled"], false);
}

TEST_F(HostRun, OpensTheGameControllersOnlyOnceTheFirstFrameIsPresented) {
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
    // Starts as true so that the test fails if the handler never sees the first frame.
    bool openAtFirstPresent = true;
    auto hostPresent = host.video()->renderer()->onPresent;
    host.video()->renderer()->onPresent = [&] {
        // The frame being presented is already counted here. The look at SDL comes before the
        // host's handler, so nothing that handler starts can blur the answer.
        if (host.video()->renderer()->presentedFrames() == 1)
            openAtFirstPresent = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
        hostPresent();
    };
    // The 50 ms leave the loop time to go on after the first frame and open the controllers before
    // the quit, as the last check needs.
    EventLoop::main().setTimeout(50, [] { Runtime::instance().quit(0); });
    EXPECT_EQ(host.run(), 0);
    EXPECT_FALSE(openAtFirstPresent);
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
}

TEST_F(HostRun, ReportsTheFirstPresentedFrameWithTheWindowAndViewport) {
    // A code other than 0 shows that run() returns what quit() was given.
    EventLoop::main().setTimeout(50, [] { Runtime::instance().quit(3); });
    EXPECT_EQ(host.run(), 3);
    auto frames = ofKind("frame");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["window"]["width"], 640);
    EXPECT_EQ(frames[0]["window"]["height"], 480);
    // The scale is the smaller of 640 / 320 = 2 and 480 / 180 = 2.67, so the picture is 180 × 2 =
    // 360 high and starts at (480 - 360) / 2 = 60.
    EXPECT_EQ(frames[0]["viewport"]["y"], 60);
    EXPECT_EQ(frames[0]["viewport"]["height"], 360);
}

TEST(SdlHostStart, TellsTheWindowSizeOnceTheWindowIsOpen) {
    struct Case {
        std::vector<const char*> argv;
        int width, height;
    };
    const Case cases[] = {
        {{"velmi", "--headless", "--window", "800x600"}, 800, 600},
        {{"velmi", "--headless"}, SdlVideo::HEADLESS_WIDTH, SdlVideo::HEADLESS_HEIGHT},
    };
    for (const Case& c : cases) {
        Runtime::instance().reset();
        AppIdentity id;
        id.dataDir = VELMI_SOURCE_DIR;
        // Local to the loop body, so one host is destroyed before the next case starts another.
        SdlHost host{id};
        std::vector<std::pair<int, int>> sizes;
        bool videoOpen = false;
        std::filesystem::path installDir;
        // Set before start(), which makes the call. What the handler sees at that moment is stored
        // and checked afterwards: the video must be open and the install folder known by then.
        host.onWindowSize = [&](int w, int h) {
            sizes.emplace_back(w, h);
            videoOpen = host.video() != nullptr;
            installDir = Runtime::instance().installDir();
        };
        ASSERT_TRUE(host.start(int(c.argv.size()), const_cast<char**>(c.argv.data())));
        // Comparing the whole list also proves that the size is told exactly once.
        EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{c.width, c.height}})) << c.argv.size();
        EXPECT_TRUE(videoOpen);
        EXPECT_TRUE(std::filesystem::is_directory(installDir / "assets")) << installDir;
        Runtime::instance().reset();
    }
}
