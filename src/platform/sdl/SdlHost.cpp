// The SDL host. Sections, in order:
//   life and the install folder   the constructor and destructor, findInstallDir
//   start-up                      start and its steps (options, script, events file, video, devices),
//                                 the runtime's capabilities and folders
//   the loop                      run, one step of it, the wake-up for pushed events, sleeping until work
//   events                        the table of event kinds and a handler for each kind
//   input and life                keys and touches handed to the runtime, activation, failure

#include "platform/sdl/SdlHost.h"

#include "platform/assets/AssetManager.h"
#include "platform/assets/WorkerPool.h"
#include "platform/audio/AudioEngine.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "platform/display/DisplayFramework.h"
#include "platform/net/HttpClient.h"
#include "platform/sdl/AlsaMessages.h"
#include "platform/sdl/GameControllers.h"
#include "platform/sdl/HostPlatform.h"
#include "platform/sdl/KeyMap.h"
#include "platform/sdl/Monkey.h"
#include "platform/sdl/SdlAudioEngine.h"
#include "platform/sdl/SdlRenderContext.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlVideo.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace kite {

namespace {

// The runtime's names of SDL's display orientations; an unknown one is not reported.
const char* orientationName(int orientation) {
    switch (orientation) {
    case SDL_ORIENTATION_PORTRAIT:
        return "default";
    case SDL_ORIENTATION_PORTRAIT_FLIPPED:
        return "upsideDown";
    case SDL_ORIENTATION_LANDSCAPE: // the right side up, turned from portrait
        return "rotatedRight";
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
        return "rotatedLeft";
    default:
        return nullptr;
    }
}

std::string urlEncode(const std::string& s) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

nlohmann::json rectJson(const Rect& r) {
    return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

} // namespace

SdlHost::SdlHost(AppIdentity identity)
    : _identity(std::move(identity)),
      _pointer([this](TouchPhase phase, double x, double y) { touch(phase, x, y); }) {}

SdlHost::~SdlHost() {
    EventLoop::main().setWakeHook(nullptr);
    if (_eventWatch) SDL_DelEventWatch(&SdlHost::wakeOnPushedEvent, this);
    Runtime& rt = Runtime::instance();
    rt.onKeepAwakeChanged = nullptr;
    rt.onQuit = nullptr;
    rt.onReclaim = nullptr;
    if (_video) {
        if (DisplayFramework* fw = DisplayFramework::current();
            fw && fw->renderTarget() == _video->renderer())
            fw->setRenderTarget(nullptr);
    }
    // Every thread that runs beside the loop ends before SDL does, the last started first: the HTTP
    // transfers, the shared workers' jobs (which may read from the files read ahead), the reading
    // ahead, then the audio engine: the mixer's decoding thread, then the device (sounds still playing
    // go silent).
    HttpClient::instance().shutdown();
    finishFileWrites(); // what was written behind is on disk before the process ends
    WorkerPool::shared().stop();
    AssetManager::endPrefetch();
    if (_audioInstalled) AudioEngine::setInstance(nullptr);
    _controllers.reset();
    _video.reset();
    EventLog::close();
    SDL_Quit();
    setTraceToStderr(true);
}

std::filesystem::path SdlHost::findInstallDir(const AppIdentity& identity,
                                              const std::filesystem::path& exeDir, const char* override) {
    namespace fs = std::filesystem;
    if (override && *override) return override;
    std::error_code ec;
    auto hasAssets = [&](const fs::path& dir) {
        return !dir.empty() && fs::is_directory(dir / "assets", ec);
    };
    if (!exeDir.empty() && fs::exists(exeDir / identity.descriptorFile, ec)) {
        // A build folder: its own package if one was copied beside the binary, else the nearest parent with
        // one up to the source tree it was configured from (never past it: an assets/ folder higher up
        // belongs to somebody else), else that tree.
        if (hasAssets(exeDir)) return exeDir;
        const fs::path tree = identity.treeDir.lexically_normal();
        const fs::path dir = exeDir.lexically_normal();
        const bool inTree =
            !tree.empty() &&
            std::mismatch(tree.begin(), tree.end(), dir.begin(), dir.end()).first == tree.end();
        if (inTree) {
            for (fs::path p = dir.parent_path(); p != tree && p != p.parent_path(); p = p.parent_path())
                if (hasAssets(p)) return p;
        }
        return tree.empty() ? exeDir : identity.treeDir;
    }
    fs::path beside = exeDir.empty() ? fs::path() : (exeDir / identity.dataFromBin).lexically_normal();
    if (hasAssets(beside)) return beside;
    if (hasAssets(identity.dataDir)) return identity.dataDir;
    return beside.empty() ? identity.dataDir : beside;
}

bool SdlHost::start(int argc, char** argv) {
    EventLoop::main(); // application time starts here
    Runtime::instance().setIdentity(_identity);
    return readOptions(argc, argv) && loadScript() && openEventsFile() && openVideo() && openDevices();
}

bool SdlHost::readOptions(int argc, char** argv) {
    const std::string& name = _identity.name;
    auto parsed = HostOptions::parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << name << ": " << parsed.error << "\n" << HostOptions::usage(name);
        _failStatus = USAGE_STATUS;
        return false;
    }
    _options = parsed.options;
    HostPlatform::prepare(_options); // a page's address and hooks give its script and events
    if (_options.help) {
        std::cout << HostOptions::usage(name);
        return false;
    }
    if (_options.version) {
        std::cout << name << " " << _identity.version << "\n";
        return false;
    }
    // The debug trace is for a debugging run; a normal one says only what stops it.
    setTraceToStderr(_options.verbose);
    return true;
}

bool SdlHost::loadScript() {
    if (_options.scriptFile.empty() && !_options.monkeyInputs) return true;
    const std::string& name = _identity.name;
    auto script = _options.monkeyInputs
                      ? InputScript::Parsed{Monkey::commands(_options.monkeyInputs, _options.monkeySeed), ""}
                      : InputScript::load(_options.scriptFile);
    if (!script.error.empty()) {
        std::cerr << name << ": script " << _options.scriptFile << ": " << script.error << "\n";
        _failStatus = USAGE_STATUS;
        return false;
    }
    ScriptPlayer::Actions actions;
    actions.key = [this](int code) { key(code); };
    actions.keyUp = [](int code) { Runtime::instance().dispatchKeyUp(code); };
    actions.touch = [this](TouchPhase phase, double x, double y) { touch(phase, x, y); };
    actions.screenshot = [this](const ScriptCommand& c) {
        if (!_video) return;
        std::string where =
            "script " + _options.scriptFile + ": line " + std::to_string(c.line) + " ('" + c.text + "')";
        std::string file = c.file;
        SdlRenderer::ScreenshotCallbacks callbacks;
        callbacks.captured = [file] { EventLog::emit("screenshot", {{"file", file}}); };
        callbacks.failed = [this, where, file](const std::string& error) {
            fail(where + ": cannot write screenshot '" + file + "': " + error);
        };
        _video->renderer()->requestScreenshot(file, std::move(callbacks));
    };
    actions.quit = [this] {
        if (_options.monkeyInputs) monkeyDone();
        Runtime::instance().quit(0);
    };
    actions.fail = [this](const ScriptCommand& c, const std::string& reason) {
        fail("script " + _options.scriptFile + ": line " + std::to_string(c.line) + " ('" + c.text +
                 "'): " + reason,
             AWAIT_STATUS);
    };
    // The monkey goes at the application's pace: each step as soon as the one before it was taken.
    ScriptPlayer::Pacing pacing;
    pacing.paced = _options.monkeyInputs != 0;
    pacing.moveMs = FRAME_MS;
    _script = std::make_unique<ScriptPlayer>(std::move(script.commands), std::move(actions), pacing);
    return true;
}

bool SdlHost::openEventsFile() {
    if (!_options.eventsFile.empty() && !EventLog::open(_options.eventsFile)) {
        std::cerr << _identity.name << ": cannot write the events file '" << _options.eventsFile << "'\n";
        _failStatus = USAGE_STATUS;
        return false;
    }
    return true;
}

bool SdlHost::openVideo() {
    // Headless runs hear nothing unless the environment asks for a device (disk, for instance); this is
    // set before SDL starts.
    if (_options.headless) setenv("SDL_AUDIODRIVER", "dummy", 0);

    std::filesystem::path exeDir;
    if (char* base = SDL_GetBasePath()) {
        exeDir = base;
        SDL_free(base);
    }
    placePackage(exeDir);
    std::string error;
    SdlVideo::Settings settings;
    settings.headless = _options.headless;
    settings.width = _options.windowWidth;
    settings.height = _options.windowHeight;
    if (auto size = HostPlatform::windowSize(); size && !settings.width) {
        settings.width = size->first;
        settings.height = size->second;
    }
    settings.highDpi = HostPlatform::highDpi();
    settings.title = _identity.title;
    settings.windowOpened = onWindowOpen;
    _video = SdlVideo::open(settings, error);
    if (!_video) {
        std::cerr << _identity.name << ": " << error << "\n";
        _failStatus = NO_DISPLAY_STATUS;
        return false;
    }
    trace("video:", SDL_GetCurrentVideoDriver(), "renderer:", _video->rendererName());
    if (onWindowSize) {
        int w = 0, h = 0;
        _video->windowSize(w, h);
        onWindowSize(w, h);
    }
    return true;
}

// The audio device and what the runtime learns from SDL and asks of it (the game controllers come after
// the first frame).
bool SdlHost::openDevices() {
    routeAlsaMessages(); // the sound library's own complaints go to the debug trace, not to stderr
    _audioInstalled = SdlAudioEngine::install(); // without a device the application plays silently
    if (_audioInstalled) HostPlatform::audioOpened();
    fillRuntime();

    Runtime& rt = Runtime::instance();
    rt.onKeepAwakeChanged = [](bool keepAwake) {
        if (keepAwake)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    };
    // Open fonts hold the glyphs they rendered (SDL_ttf's cache: up to 256 bitmaps each); a category's
    // words left about 0.3 MB of them behind, so they are closed whenever memory is to be reclaimed. So
    // go the halos kept for objects off screen (about 55 KB each, up to SdlGlowRenderer::KEPT_HALOS).
    rt.onReclaim = [this] {
        if (!_video) return;
        _video->renderer()->text().closeFonts();
        _video->renderer()->glow().dropIdle();
    };
    // Every frame drawn whole, as before frames were kept (PREFIX + WHOLE_FRAMES=1): for comparisons.
    if (_identity.env("WHOLE_FRAMES")) _video->renderer()->setRetainFrames(false);
    // Opaque pictures in 32 bits a pixel as every other (PREFIX + FULL_TEXTURES=1): for comparisons.
    if (_identity.env("FULL_TEXTURES")) _video->context()->setCompactOpaque(false);
    // Benchmarks time what is on screen by every presented frame (PREFIX + EVENTS_PRESENTS=1).
    const bool everyPresent = _identity.env("EVENTS_PRESENTS") != nullptr;
    _video->renderer()->onPresent = [this, everyPresent, presents = std::int64_t{0}]() mutable {
        if (everyPresent) {
            // With the area the frame's draw calls shaded, in window pixels (see SdlRenderer::FrameArea).
            const auto& area = _video->renderer()->lastFrameArea();
            std::vector<long> calls;
            for (double a : area.calls)
                calls.push_back(std::lround(a));
            // And the rects it drew again (x, y, w, h in window pixels).
            std::vector<std::vector<int>> damage;
            for (const SDL_Rect& r : _video->renderer()->lastDamage())
                damage.push_back({r.x, r.y, r.w, r.h});
            EventLog::emit("present", {{"n", ++presents},
                                       {"shaded", std::lround(area.shaded)},
                                       {"calls", calls},
                                       {"damage", damage},
                                       {"window", std::lround(area.window)}});
        }
        if (_firstFrameReported) return;
        _firstFrameReported = true;
        int w = 0, h = 0;
        _video->outputSize(w, h);
        EventLog::emit("frame", {{"window", {{"width", w}, {"height", h}}},
                                 {"viewport", rectJson(_video->renderer()->viewport())},
                                 {"renderer", _video->rendererName()}});
    };
    return true;
}

void SdlHost::fillRuntime() {
    Runtime& rt = Runtime::instance();
    Capabilities& caps = rt.capabilities();
    std::string os = SDL_GetPlatform();
    caps.os = os;
    caps.manufacturer = os == "Linux" ? "Kite Linux" : "Kite " + os;
    caps.isDesktop = os == "Linux" || os == "Windows" || os == "Mac OS X";
    _mobile = os == "Android" || os == "iOS";
    caps.platformCode = os == "Linux"      ? "LNX"
                        : os == "Windows"  ? "WIN"
                        : os == "Mac OS X" ? "MAC"
                        : os == "Android"  ? "AND"
                        : os == "iOS"      ? "IOS"
                                           : os.substr(0, 3);
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        if (locales[0].language) caps.language = locales[0].language;
        SDL_free(locales);
    }
    float ddpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) caps.screenDpi = ddpi;
    int w = 0, h = 0;
    SDL_DisplayMode mode;
    if (_video->fullScreen() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        w = mode.w;
        h = mode.h;
    } else {
        _video->outputSize(w, h);
    }
    if (w > 0 && h > 0) {
        caps.screenWidth = w;
        caps.screenHeight = h;
    }
    caps.isDebugger = _options.verbose;
    caps.offline = _options.offline;
    std::ostringstream text;
    text << "OS=" << urlEncode(caps.os) << "&M=" << urlEncode(caps.manufacturer)
         << "&L=" << urlEncode(caps.language) << "&R=" << caps.screenWidth << "x" << caps.screenHeight
         << "&DP=" << static_cast<int>(caps.screenDpi) << "&V=" << urlEncode(_video->rendererName());
    caps.capabilityText = text.str();
}

void SdlHost::placePackage(const std::filesystem::path& exeDir) {
    Runtime& rt = Runtime::instance();
    std::error_code ec;
    rt.setInstallDir(findInstallDir(_identity, exeDir, _identity.env("INSTALL_DIR")));
    // A build folder keeps the descriptor next to the binary rather than in the source tree's root.
    if (!std::filesystem::exists(rt.descriptorFile(), ec) &&
        std::filesystem::exists(exeDir / _identity.descriptorFile, ec))
        rt.setDescriptorFile(exeDir / _identity.descriptorFile);
    if (!_options.storageDir.empty()) rt.setStorageDir(_options.storageDir);
}

int SdlHost::exitStatus() const {
    return _failStatus ? _failStatus : Runtime::instance().exitStatus();
}

bool SdlHost::quitting() {
    Runtime& rt = Runtime::instance();
    // The monkey keeps the application going through a quit it asks for (Yes in its exit box, say) so that
    // every input is sent; a quit with another status (a failure) ends the run.
    if (rt.quitRequested() && rt.exitStatus() == 0 && _options.monkeyInputs && _script &&
        !_script->finished()) {
        EventLog::emit("monkey.quitIgnored", {{"input", _script->position()}});
        rt.cancelQuit();
    }
    return rt.quitRequested();
}

void SdlHost::monkeyDone() {
    EventLog::emit("monkey.done", {{"inputs", _options.monkeyInputs}, {"seed", _options.monkeySeed}});
    const double seconds = EventLoop::main().now() / 1000;
    char pace[64];
    std::snprintf(pace, sizeof pace, "%.1f s, %.1f inputs a second", seconds,
                  seconds > 0 ? double(_options.monkeyInputs) / seconds : 0.0);
    std::cout << _identity.name << ": monkey: " << _options.monkeyInputs << " inputs sent (seed "
              << _options.monkeySeed << ") in " << pace << ", and the application survived\n";
}

int SdlHost::run() {
    if (!_video) return exitStatus();
    EventLoop& loop = EventLoop::main();
    const auto& renderer = _video->renderer();
    // A page's animation frames come at the display's refresh, as presents with vsync do.
    _vsync = HostPlatform::inBrowser() || renderer->presentsWait();
    // A real display sleeps in SDL's event wait, which input ends; a posted task ends it with an event.
    // A page never sleeps: a posted task (a fetch's end) asks the browser for a turn at once.
    _sdlWaits = !_options.headless && !HostPlatform::inBrowser();
    if (HostPlatform::inBrowser()) {
        loop.setWakeHook([] { HostPlatform::wakeAfter(0); });
    } else if (_sdlWaits && _wakeEvent == 0) {
        _wakeEvent = SDL_RegisterEvents(1);
        if (_wakeEvent == static_cast<std::uint32_t>(-1)) {
            _wakeEvent = 0;
            _sdlWaits = false;
        } else {
            loop.setWakeHook([type = _wakeEvent] {
                SDL_Event e{};
                e.type = type;
                SDL_PushEvent(&e);
            });
        }
    }
    // Headless the host sleeps in the loop's wait, which SDL's queue does not end: an event pushed from
    // another thread (a test's or a benchmark's key) wakes it as a posted task does.
    if (!_sdlWaits && !_eventWatch) {
        _loopThread = SDL_ThreadID();
        SDL_AddEventWatch(&SdlHost::wakeOnPushedEvent, this);
        _eventWatch = true;
    }
    // With vsync the present holds each frame back to the display's refresh; the slot only keeps a
    // driver that claims vsync without waiting from running much faster.
    _interval = _vsync ? FRAME_MS - VSYNC_SLACK_MS : FRAME_MS;
    _slot = loop.now(); // the earliest start of the next frame
    _lastFrame = -_interval;
    _lastPresent = -_interval;
    HostPlatform::run([this] { return step(); });
    if (HostPlatform::inBrowser()) return exitStatus(); // the page's turns go on; finish() ends them
    finish();
    return exitStatus();
}

void SdlHost::finish() {
    _video->renderer()->finishScreenshots(); // every file is complete when the process ends
    HostPlatform::ended(exitStatus());
}

bool SdlHost::step() {
    auto over = [this] {
        if (!quitting() && !_failStatus) return false;
        if (HostPlatform::inBrowser()) finish(); // the desktop's run() finishes after the loop
        return true;
    };
    if (over()) return false;
    EventLoop& loop = EventLoop::main();
    const auto& renderer = _video->renderer();
    const bool pressed = pollEvents(); // input is read just before the frame is built
    if (over()) return false;
    attachFramework();
    const double now = loop.now();
    bool slotUsed = false;
    // A paced script's step goes out on any turn, between frames; the frame slots below pace the rest.
    const bool paced = _script && _script->paced();
    if (paced && _script->nextDue(now) <= now) {
        _script->tick(now);
        if (over()) return false; // a script's quit ends the run before another frame
    }
    // A press or release is shown at once rather than at the next slot, which only caps the frame
    // rate (at most twice the rate while presses come); the slots then count from that frame. So is a
    // frame asked for at once (a screen just made ready), half a slot after the last picture presented.
    const bool urgent = loop.frameUrgent() && now - _lastPresent >= _interval / 2;
    const bool early = (urgent || (pressed && now - _lastFrame >= _interval / 2)) &&
                       now < _slot - SLOT_SLACK_MS && loop.frameWanted();
    if (early) {
        runFrame(now);
        _slot = now + _interval;
    } else if (now >= _slot - SLOT_SLACK_MS) {
        if (_script && !paced && _script->nextDue(now) <= now) {
            _script->tick(now); // one input per frame slot
            if (over()) return false;
            slotUsed = true;
        }
        if (loop.frameWanted()) {
            runFrame(now);
            // A screenshot asked for in a frame that drew nothing (rendering suspended) takes the
            // window as is.
            if (renderer->hasPendingScreenshot()) renderer->takePendingScreenshot();
            slotUsed = true;
        }
    }
    if (slotUsed)
        _slot = now - _slot >= _interval ? now + _interval : _slot + _interval; // late: no burst of frames
    else if (!early)
        loop.runDue();
    // The step is taken: its listeners have run, and so has what it made due (a frame, when one was).
    if (paced)
        if (auto taken = _script->untaken())
            EventLog::emit(ScriptPlayer::TAKEN_EVENT, {{"input", taken->input}, {"step", taken->step}});
    renderer->pollScreenshots();
    openControllersWhenShown();
    sleepUntilWork(_slot);
    return true;
}

void SdlHost::runFrame(double now) {
    EventLoop::main().frame();
    _lastFrame = now;
    if (const int presented = _video->renderer()->presentedFrames(); presented != _presentsSeen) {
        _presentsSeen = presented;
        _lastPresent = now;
    }
}

void SdlHost::openControllersWhenShown() {
    if (_controllers) return;
    if (_video->renderer()->presentedFrames() == 0 && EventLoop::main().now() < CONTROLLERS_LATEST_MS) return;
    _controllers = std::make_unique<GameControllers>();
}

int SdlHost::wakeOnPushedEvent(void* self, SDL_Event*) {
    // On the loop's own thread the event is polled before the next sleep anyway.
    if (SDL_ThreadID() != static_cast<SdlHost*>(self)->_loopThread) EventLoop::main().post([] {});
    return 0;
}

void SdlHost::sleepUntilWork(double slot) {
    EventLoop& loop = EventLoop::main();
    Runtime& rt = Runtime::instance();
    if (rt.quitRequested() || _failStatus) return;
    const double now = loop.now();
    double wake = loop.nextTimerDue();
    if (loop.frameWanted()) wake = std::min(wake, slot);
    if (loop.frameUrgent() && loop.frameWanted()) wake = std::min(wake, _lastPresent + _interval / 2);
    if (_script)
        wake =
            std::min(wake, _script->paced() ? _script->nextDue(now) : std::max(slot, _script->nextDue(now)));
    // A screenshot still being written reports a failure on the next frame slot.
    if (_video->renderer()->pendingScreenshotFiles() > 0) wake = std::min(wake, std::max(slot, now + 1));
    double timeout = std::min(wake - now, MAX_SLEEP_MS);
    if (HostPlatform::inBrowser()) {
        // The browser's next animation frame comes anyway; a timer due before it gets a turn of its own.
        HostPlatform::wakeAfter(std::max(0.0, timeout));
        return;
    }
    if (timeout <= SLOT_SLACK_MS) return;
    if (_sdlWaits)
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(timeout)));
    else if (loop.frameWanted())
        loop.waitForTask(timeout); // the frame is wanted already: its slot ends the wait, not the request
    else
        loop.waitForWork(timeout);
}

void SdlHost::attachFramework() {
    DisplayFramework* fw = DisplayFramework::current();
    if (!fw) return;
    const auto& renderer = _video->renderer();
    if (fw->renderTarget() != renderer) {
        fw->setRenderTarget(renderer);
        _viewportDirty = true;
    }
    int w = 0, h = 0;
    _video->outputSize(w, h);
    if (w != _outputWidth || h != _outputHeight) {
        _outputWidth = w;
        _outputHeight = h;
        _viewportDirty = true;
    }
    const auto& stage = fw->stage();
    if (_viewportDirty && stage && w > 0 && h > 0) {
        Rect vp = fitShowAll(stage->stageWidth(), stage->stageHeight(), w, h);
        fw->setViewport(vp);
        _pointer.setViewport(vp, stage->stageWidth(), stage->stageHeight());
        _viewportDirty = false;
    }
}

// The events the host takes, each with its handler; a press or release is drawn and presented at once.
const SdlHost::EventKind* SdlHost::eventKind(std::uint32_t type) {
    static const EventKind KINDS[] = {
        {SDL_QUIT, &SdlHost::onQuit, false},
        {SDL_KEYDOWN, &SdlHost::onKey, true},
        {SDL_KEYUP, &SdlHost::onKey, true},
        {SDL_CONTROLLERDEVICEADDED, &SdlHost::onController, false},
        {SDL_CONTROLLERDEVICEREMOVED, &SdlHost::onController, false},
        {SDL_CONTROLLERBUTTONDOWN, &SdlHost::onController, true},
        {SDL_CONTROLLERBUTTONUP, &SdlHost::onController, true},
        {SDL_MOUSEMOTION, &SdlHost::onMouse, false},
        {SDL_MOUSEBUTTONDOWN, &SdlHost::onMouse, true},
        {SDL_MOUSEBUTTONUP, &SdlHost::onMouse, true},
        {SDL_FINGERDOWN, &SdlHost::onFinger, true},
        {SDL_FINGERMOTION, &SdlHost::onFinger, false},
        {SDL_FINGERUP, &SdlHost::onFinger, true},
        {SDL_WINDOWEVENT, &SdlHost::onWindowEvent, false},
        {SDL_RENDER_TARGETS_RESET, &SdlHost::onRenderReset, false},
        {SDL_RENDER_DEVICE_RESET, &SdlHost::onRenderReset, false},
        {SDL_DISPLAYEVENT, &SdlHost::onDisplayEvent, false},
        {SDL_APP_WILLENTERBACKGROUND, &SdlHost::onAppLife, false},
        {SDL_APP_DIDENTERFOREGROUND, &SdlHost::onAppLife, false},
    };
    for (const EventKind& kind : KINDS)
        if (kind.type == type) return &kind;
    return nullptr;
}

bool SdlHost::pollEvents() {
    bool pressed = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        const EventKind* kind = eventKind(e.type);
        pressed = pressed || (kind && kind->press);
        handleEvent(e);
    }
    return pressed;
}

void SdlHost::windowToOutput(double& x, double& y) const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    _video->windowSize(ww, wh);
    _video->outputSize(ow, oh);
    if (ww > 0 && wh > 0) {
        x = x * ow / ww;
        y = y * oh / wh;
    }
}

void SdlHost::handleEvent(const SDL_Event& e) {
    if (const EventKind* kind = eventKind(e.type)) (this->*kind->handle)(e);
}

void SdlHost::onQuit(const SDL_Event&) {
    Runtime::instance().quit(0);
}

void SdlHost::onKey(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) // repeats too, marked: the application thins them
        key(KeyMap::toKeyCode(e.key.keysym.sym), e.key.repeat != 0);
    else
        Runtime::instance().dispatchKeyUp(KeyMap::toKeyCode(e.key.keysym.sym));
}

void SdlHost::onController(const SDL_Event& e) {
    if (!_controllers) return;
    if (auto code = _controllers->handle(e)) {
        if (e.type == SDL_CONTROLLERBUTTONUP)
            Runtime::instance().dispatchKeyUp(*code); // Start is let go like the Menu key it stands for
        else
            key(*code);
    }
}

void SdlHost::onMouse(const SDL_Event& e) {
    Uint32 which = e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which;
    if (which == SDL_TOUCH_MOUSEID) return; // made from a finger, which arrives on its own
    attachFramework();
    double x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
    double y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
    windowToOutput(x, y);
    if (e.type == SDL_MOUSEMOTION)
        _pointer.mouseMoved(x, y);
    else if (e.button.button != SDL_BUTTON_LEFT)
        return;
    else if (e.type == SDL_MOUSEBUTTONDOWN)
        _pointer.mouseDown(x, y);
    else
        _pointer.mouseUp(x, y);
}

void SdlHost::onFinger(const SDL_Event& e) {
    attachFramework();
    // Finger positions are 0..1 across the window.
    int w = 0, h = 0;
    _video->outputSize(w, h);
    double x = e.tfinger.x * w, y = e.tfinger.y * h;
    if (e.type == SDL_FINGERDOWN)
        _pointer.fingerDown(e.tfinger.fingerId, x, y);
    else if (e.type == SDL_FINGERMOTION)
        _pointer.fingerMoved(e.tfinger.fingerId, x, y);
    else
        _pointer.fingerUp(e.tfinger.fingerId, x, y);
}

void SdlHost::onWindowEvent(const SDL_Event& e) {
    switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        _viewportDirty = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED: // uncovered: the last picture is drawn again, all of it
        _video->renderer()->invalidateFrame();
        if (DisplayFramework* fw = DisplayFramework::current()) fw->invalidate();
        break;
    // A desktop sends the application away by minimising it; a phone or box also hides the window.
    // (Hiding and showing are left alone on a desktop: SDL hides and shows a window while it sets
    // up GL on it.)
    case SDL_WINDOWEVENT_MINIMIZED:
        setActive(false);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        setActive(true);
        break;
    // A page goes away when its tab is hidden (or the browser goes to the background).
    case SDL_WINDOWEVENT_HIDDEN:
        if (_mobile || HostPlatform::inBrowser()) setActive(false);
        break;
    case SDL_WINDOWEVENT_SHOWN:
        if (_mobile || HostPlatform::inBrowser()) setActive(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // SDL gives no release for a button or finger held as the window goes: the touch is
        // cancelled (logged, and no release for the stage), and any scripted one with it.
        _pointer.cancel();
        if (DisplayFramework* fw = DisplayFramework::current(); fw && fw->stage())
            fw->stage()->cancelTouches();
        if (_mobile) setActive(false);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (_mobile) setActive(true);
        break;
    default:
        break;
    }
}

void SdlHost::onRenderReset(const SDL_Event&) {
    // Target textures (the glows, the kept frame) lost their pixels.
    _video->renderer()->glow().clear();
    _video->renderer()->invalidateFrame();
    if (DisplayFramework* fw = DisplayFramework::current()) fw->invalidate();
}

void SdlHost::onDisplayEvent(const SDL_Event& e) {
    if (e.display.event != SDL_DISPLAYEVENT_ORIENTATION) return;
    if (const char* name = orientationName(e.display.data1)) {
        OrientationChange change{name};
        Runtime::instance().dispatchOrientation(change);
    }
}

void SdlHost::onAppLife(const SDL_Event& e) {
    setActive(e.type == SDL_APP_DIDENTERFOREGROUND);
}

void SdlHost::key(int code, bool repeat) {
    KeyboardEvent event(code, repeat);
    Runtime::instance().dispatchKey(event);
    // An uncancelled Back does what the platform does with it. A desktop has nothing to do (a phone would
    // leave the application, which SDL does not offer), so it ends here either way.
}

void SdlHost::touch(TouchPhase phase, double x, double y) {
    DisplayFramework* fw = DisplayFramework::current();
    if (!fw || !fw->stage()) return;
    EventLog::emit("touch", {{"phase", toString(phase)}, {"x", x}, {"y", y}});
    fw->stage()->processTouch(0, phase, x, y);
}

void SdlHost::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    if (active)
        Runtime::instance().dispatchActivate();
    else
        Runtime::instance().dispatchDeactivate();
}

void SdlHost::fail(const std::string& message, int status) {
    std::cerr << _identity.name << ": " << message << "\n";
    _failStatus = status;
}

} // namespace kite
