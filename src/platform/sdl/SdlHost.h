#pragma once

#include "platform/core/AppIdentity.h"
#include "platform/display/Touch.h"
#include "platform/sdl/HostOptions.h"
#include "platform/sdl/PointerInput.h"
#include "platform/sdl/ScriptPlayer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

union SDL_Event;

namespace kite {

class DisplayFramework;
class GameControllers;
class SdlVideo;

/// The process's platform backend on SDL2, for the program named by its AppIdentity (messages, window
/// title, environment, folders). start() reads the engine's command line (HostOptions), the input script
/// and the events channel, opens SDL's video with the window and renderer (SdlVideo), and fills Runtime:
/// identity, capabilities, install and storage folders, keep-awake. run() is the main loop: SDL
/// events become keys (KeyMap, GameControllers), pointer steps (PointerInput), activation and quitting;
/// the script plays; when the event loop wants a frame (EventLoop::frameWanted: something changed or
/// moves) it runs one at the next frame slot (60 per second; with vsync the present paces it), which
/// draws the display framework's stage into the show-all viewport and presents it. Between frames, and
/// while nothing changes, the host sleeps until the next timer, input, worker result or script step: no
/// frame is drawn for a picture that stays the same.
/// Game controllers are opened once the first frame is presented (or the loop has run
/// CONTROLLERS_LATEST_MS without one): looking for them takes up to tens of milliseconds that the first
/// picture need not wait for, and no screen takes keys before it.
/// The loop ends when Runtime::quit is called or the window is closed. start() installs SdlAudioEngine as
/// AudioEngine::instance() (silent when no device opens) and the host releases it before SDL shuts down;
/// everything else reaches sound through AudioEngine only.
///
///     kite::SdlHost host({.name = "app", .title = "App", .version = "1.0", .envPrefix = "APP_", ...});
///     if (!host.start(argc, argv)) return host.exitStatus();
///     auto app = makeApp();            // makes the DisplayFramework, found through current()
///     return host.run();
class SdlHost {
public:
    static constexpr double FRAME_MS = 1000.0 / 60;
    /// With vsync a frame may start this much before its slot (the present paces it).
    static constexpr double VSYNC_SLACK_MS = 2;
    /// A slot this close counts as come (timers and waits are not finer than that).
    static constexpr double SLOT_SLACK_MS = 0.05;
    /// The longest sleep between two looks at the loop.
    static constexpr double MAX_SLEEP_MS = 1000;
    /// The latest time (loop clock) at which game controllers are opened when no frame has come.
    static constexpr double CONTROLLERS_LATEST_MS = 1000;
    /// Exit status for a bad command line or script, and for a screenshot that cannot be written.
    static constexpr int USAGE_STATUS = 2;
    /// Exit status when SDL cannot give a window and a renderer, or gives only a virtual display without
    /// --headless.
    static constexpr int NO_DISPLAY_STATUS = 1;
    /// Exit status when a script's await times out.
    static constexpr int AWAIT_STATUS = 3;

    explicit SdlHost(AppIdentity identity = {});
    /// Ends every thread that ran beside the loop, the last started first (HTTP transfers, the shared
    /// worker pool, the files read ahead, the mixer's decoding thread, the audio device), then closes
    /// the window and SDL. Release what the screens hold before.
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    /// False when the process is to end now with exitStatus() (help, version, usage error, bad script, no
    /// window); the reason is on stderr (the help and the version on stdout).
    bool start(int argc, char** argv);
    /// Runs until quit; returns exitStatus().
    int run();
    int exitStatus() const;

    /// Called in start() with the window's size as soon as the window is open, before its renderer (the
    /// GL context takes most of the start-up, on this thread); Runtime's install and storage folders are
    /// set by then. For work that other threads can do meanwhile, such as decoding the first picture.
    std::function<void(int width, int height)> onWindowOpen;
    /// Called in start() with the window's size as soon as the window and its renderer are open, before
    /// the audio device and the rest of start-up; Runtime's install folder is set by then. For work that
    /// can begin ahead of the application, such as reading its first files.
    std::function<void(int width, int height)> onWindowSize;

    const HostOptions& options() const { return _options; }
    SdlVideo* video() const { return _video.get(); }

    /// The folder holding the package (assets/ and the descriptor), for a binary in `exeDir`:
    /// `override` when set; for a build folder (the descriptor lies beside the binary) the nearest of
    /// `exeDir` and its parents with an assets folder, else the identity's source tree; for an installed
    /// binary `exeDir` / dataFromBin, else the compiled-in dataDir. When none has assets/, the first
    /// folder looked in, so that a message can name it.
    static std::filesystem::path findInstallDir(const AppIdentity& identity,
                                                const std::filesystem::path& exeDir, const char* override);

private:
    void fillRuntime();
    /// Sets Runtime's install folder and descriptor file for a binary in `exeDir`.
    void placePackage(const std::filesystem::path& exeDir);
    // Start-up, step by step; each says false when the run stops there.
    bool readOptions(int argc, char** argv);
    bool loadScript();
    bool openEventsFile();
    bool openVideo();
    bool openDevices();
    /// Runs a frame of the loop and notes when it ran, and when it presented a picture.
    void runFrame(double now);
    /// Opens the game controllers once the first frame is out (see the class comment).
    void openControllersWhenShown();

    bool pollEvents(); ///< handles the waiting events; whether a key, button or finger went down or up
    void handleEvent(const SDL_Event& e);
    /// An SDL event the host takes: its handler, and whether it is a press or release.
    struct EventKind {
        std::uint32_t type;
        void (SdlHost::*handle)(const SDL_Event&);
        bool press;
    };
    static const EventKind* eventKind(std::uint32_t type);
    void onQuit(const SDL_Event& e);
    void onKey(const SDL_Event& e);
    void onController(const SDL_Event& e);
    void onMouse(const SDL_Event& e);
    void onFinger(const SDL_Event& e);
    void onWindowEvent(const SDL_Event& e);
    void onRenderReset(const SDL_Event& e);
    void onDisplayEvent(const SDL_Event& e);
    void onAppLife(const SDL_Event& e);
    void attachFramework();
    void key(int code, bool repeat = false);
    void touch(TouchPhase phase, double x, double y);
    void setActive(bool active);
    void windowToOutput(double& x, double& y) const;
    void fail(const std::string& message, int status = USAGE_STATUS);
    bool quitting();   ///< whether the run ends; takes back the application's quit during a monkey run
    void monkeyDone(); ///< reports the end of a monkey run
    /// One turn of the main loop: input, the script's next step and a frame when their slot has come,
    /// else the loop's due work; then the sleep until the next. False once the run is over.
    bool step();
    /// The run's end: screenshots complete, the platform told.
    void finish();
    /// Sleeps until the next timer, script step or (when a frame is wanted) `slot`, or until input or
    /// a posted task arrives. In a browser it asks for a turn then instead.
    void sleepUntilWork(double slot);
    /// SDL's event watch while the loop's wait is the host's sleep: wakes it for an event pushed from
    /// another thread.
    static int wakeOnPushedEvent(void* self, SDL_Event* event);

    AppIdentity _identity;
    HostOptions _options;
    std::unique_ptr<SdlVideo> _video;
    std::unique_ptr<ScriptPlayer> _script;
    std::unique_ptr<GameControllers> _controllers; ///< remotes that SDL sees as game controllers
    PointerInput _pointer;
    int _outputWidth = 0, _outputHeight = 0;
    bool _viewportDirty = true;
    bool _active = true;
    bool _mobile = false;
    bool _firstFrameReported = false;
    bool _audioInstalled = false;
    bool _vsync = false;           ///< presents wait for the display's refresh
    bool _sdlWaits = false;        ///< sleep in SDL's event wait (a real display) rather than the loop's
    std::uint32_t _wakeEvent = 0;  ///< SDL user event that ends SDL's event wait when a task is posted
    bool _eventWatch = false;      ///< wakeOnPushedEvent is installed
    unsigned long _loopThread = 0; ///< SDL's id of the thread that runs the loop
    int _failStatus = 0;
    double _interval = FRAME_MS; ///< between two frame slots
    double _slot = 0;            ///< the earliest start of the next frame
    double _lastFrame = 0;
    double _lastPresent = 0; ///< when the last frame that presented a picture ran
    int _presentsSeen = 0;   ///< the renderer's presented frames then
};

} // namespace kite
