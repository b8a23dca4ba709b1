#include "Main.h"

#include "models/Alias.h"
#include "platform/anim/AnimConverter.h"
#include "platform/assets/AssetName.h"
#include "platform/assets/ImageDecoder.h"
#include "platform/assets/WorkerPool.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "platform/display/PreparedPixels.h"
#include "utils/Apns.h"
#include "utils/App.h"
#include "utils/AppTrack.h"
#include "views/LoadingUI.h"
#include "views/UIDirector.h"
#include "views/WaitingUI.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace velmi {

namespace {
constexpr double ASPECT_4_3_LIMIT = 1.4444444444444444; // the double nearest 13/9
constexpr double SPLASH_REMOVAL_MS = 60;
constexpr int START_FAILURE_STATUS = 1; // the exit status when the main screen can never be shown

// The splash picture decoded ahead on a worker (prefetchSplash), until initElements takes it.
struct SplashAhead {
    std::string path;
    std::mutex mutex;
    std::condition_variable decoded;
    bool done = false;
    std::shared_ptr<kite::Bitmap> bitmap;
    /// Loop thread only: the splash's texture, once initElements has made it before the picture was in.
    std::weak_ptr<kite::TextureSource> waiting;

    /// Worker: the picture is in; the loop hands it to a texture that waits for it.
    static void finish(const std::shared_ptr<SplashAhead>& ahead, std::shared_ptr<kite::Bitmap> b) {
        {
            std::lock_guard lock(ahead->mutex);
            ahead->bitmap = std::move(b);
            ahead->done = true;
            ahead->decoded.notify_all();
        }
        kite::EventLoop::mainPtr()->post([ahead] {
            if (auto source = ahead->waiting.lock(); source && !source->hasPixels())
                source->setBitmap(ahead->take());
        });
    }
    void wait() {
        std::unique_lock lock(mutex);
        decoded.wait(lock, [this] { return done; });
    }
    bool ready() {
        std::lock_guard lock(mutex);
        return done;
    }
    /// The picture, once: later calls (a texture lost with its pixels) get nothing and decode again.
    std::shared_ptr<kite::Bitmap> take() {
        wait();
        std::lock_guard lock(mutex);
        return std::exchange(bitmap, nullptr);
    }
};

std::shared_ptr<SplashAhead>& splashAhead() {
    static std::shared_ptr<SplashAhead> ahead;
    return ahead;
}

std::shared_ptr<kite::Bitmap> decodeSplash(const std::vector<std::uint8_t>& file, const std::string& path) {
    std::string error;
    auto bitmap = kite::ImageDecoder::decode(file, &error);
    if (!bitmap) kite::trace("splash picture", path, "cannot be shown:", error);
    return bitmap;
}
} // namespace

// Two steps, because construct() hands out weak_from_this(), which is still empty while a
// constructor runs.
std::shared_ptr<Main> Main::create() {
    auto main = std::make_shared<Main>();
    main->construct();
    return main;
}

Main::~Main() {
    if (_splashRelease.joinable()) _splashRelease.join();
    auto& runtime = kite::Runtime::instance();
    if (_activateId) runtime.removeLifecycleListener(_activateId);
    if (_deactivateId) runtime.removeLifecycleListener(_deactivateId);
    if (_orientationId) runtime.removeOrientationListener(_orientationId);
    if (_startKeyId) runtime.removeKeyListener(_startKeyId);
}

Main::StageSize Main::stageSizeFor(double screenWidth, double screenHeight) {
    // A height of zero or less gives aspect 0 and so the 2048 x 1536 stage. 1024 x 768 is 1.333
    // and gets the same; 1280 x 800 is 1.6 and gets 1920 x 1080.
    double aspect = screenHeight > 0 ? screenWidth / screenHeight : 0;
    if (aspect <= ASPECT_4_3_LIMIT) return {2048, 1536, App::ASPECT_2048X1536};
    return {1920, 1080, App::ASPECT_1920X1080};
}

std::string Main::splashPath(const std::string& aspect) {
    std::string channel = App::CHANNEL;
    std::transform(channel.begin(), channel.end(), channel.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::string path = UI::appFile("assets/ui/{0}/" + channel + ".png", aspect);
    if (!std::filesystem::exists(path)) path = UI::appFile("assets/ui/{0}/logo.png", aspect);
    return path;
}

void Main::prefetchSplash(double screenWidth, double screenHeight) {
    if (kite::WorkerPool::shared().runsOnLoop()) return; // nothing could run beside the start-up
    auto ahead = std::make_shared<SplashAhead>();
    ahead->path = splashPath(stageSizeFor(screenWidth, screenHeight).aspect);
    splashAhead() = ahead;
    kite::WorkerPool::shared().submit([ahead] {
        auto bytes = kite::readRegularFile(ahead->path, std::numeric_limits<std::size_t>::max());
        auto bitmap = bytes ? kite::ImageDecoder::decode(*bytes) : nullptr;
        // And what its upload would work out on the loop (its opaque parts, its 16-bit pixels), here.
        if (bitmap) bitmap->prepared = kite::PreparedPixels::of(*bitmap);
        SplashAhead::finish(ahead, std::move(bitmap));
    });
}

void Main::prefetchFirstLoad(double screenWidth, double screenHeight) {
    // The aspect and the options come from the same functions that construct() and loadAssets()
    // use. Keep them shared, or the prefetch would prepare something other than what the load asks
    // for.
    kite::AssetManager::prefetch(MainUI::packageUrls(stageSizeFor(screenWidth, screenHeight).aspect),
                                 firstLoadOptions());
}

kite::AssetManager::Options Main::firstLoadOptions() {
    kite::AssetManager::Options options;
    options.scaleFactor = 1;
    options.mipmaps = false;
    options.verbose = kite::Runtime::instance().capabilities().isDebugger;
    return options;
}

void Main::construct() {
    auto& runtime = kite::Runtime::instance();
    const auto& caps = runtime.capabilities();

    Alias::regist();
    AppTrack::init(App::TD_APPID(), App::CHANNEL);

    StageSize size = stageSizeFor(caps.screenWidth, caps.screenHeight);
    stageWidth = size.width;
    stageHeight = size.height;
    App::setASPECT(size.aspect);

    UIDirector::init(App::PLATFORM, size.aspect, stageWidth, stageHeight);

    bool isIOS = caps.manufacturer.find("iOS") != std::string::npos;
    kite::Rect viewport = kite::fitShowAll(stageWidth, stageHeight, caps.screenWidth, caps.screenHeight);
    _framework = std::make_shared<kite::DisplayFramework>([] { return std::make_shared<Game>(); }, stageWidth,
                                                          stageHeight, viewport);
    _framework->setMultiTouchEnabled(false);
    _framework->setShareContext(!isIOS);
    _framework->setEnableErrorChecking(caps.isDebugger);
    _framework->setAntiAliasing(2);
    // The native root takes no pointer input, neither itself nor its children.
    _framework->nativeOverlay()->setTouchable(false);
    _framework->nativeOverlay()->setTouchableChildren(false);
    std::weak_ptr<Main> weak = weak_from_this();
    _framework->onRootCreated = [weak](const std::shared_ptr<kite::DisplayObject>&) {
        if (auto self = weak.lock()) self->loadAssets();
    };
    _framework->start();
    kite::EventLog::emit(
        "app.start",
        {{"bundleId", App::BUNDLE_ID()},
         {"version", App::VERSION_NUMBER()},
         {"aspect", size.aspect},
         {"stage", {{"width", stageWidth}, {"height", stageHeight}}},
         {"viewport",
          {{"x", viewport.x}, {"y", viewport.y}, {"width", viewport.width}, {"height", viewport.height}}}});

    // Until the main screen shows, no screen takes keys; Home still ends the program, as it does on the
    // main screen, so that a start that hangs can always be left.
    _startKeyId = runtime.addKeyListener([](kite::KeyboardEvent& event) {
        if (event.keyCode() != kite::KeyCode::HOME) return;
        event.preventDefault();
        kite::Runtime::instance().quit(0);
    });

    runtime.setKeepAwake(true);
    initElements();
    // Push registration is usage data too: not while a parent has switched it off, nor offline.
    if (App::BUNDLE_ID() == App::BUNDLE_ID_DEFAULT && AppTrack::allowed()) {
        Apns::init([weak](const PushTokenEvent& event) {
            if (auto self = weak.lock()) self->onApnsToken(event);
        });
    }
    traceDevice();

    if (!caps.isDesktop) {
        _orientationId = runtime.addOrientationListener([weak](OrientationChange& change) {
            if (auto self = weak.lock()) self->onOrientationChange(change);
        });
        _deactivateId = runtime.addDeactivateListener([weak] {
            if (auto self = weak.lock()) self->onDeactivate();
        });
        _activateId = runtime.addActivateListener([weak] {
            if (auto self = weak.lock()) self->onActivate();
        });
    }
}

void Main::initElements() {
    const std::string path = splashPath(UIDirector::aspect());
    std::vector<std::uint8_t> bytes = kite::readRegularFile(path, std::numeric_limits<std::size_t>::max())
                                          .value_or(std::vector<std::uint8_t>{});
    // The picture decoded ahead, when it is this one.
    std::shared_ptr<SplashAhead> ahead = std::exchange(splashAhead(), nullptr);
    if (ahead && ahead->path != path) ahead.reset();
    int width = 0, height = 0;
    if (!bytes.empty() && kite::ImageDecoder::size(bytes, width, height)) {
        // Decoded on a worker while start-up goes on (from the window's opening on, when it was asked for
        // then), so that neither the first frame nor the first load waits for it; a frame drawn before
        // the pixels are back waits for that decoding, or decodes them itself.
        auto file = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        auto source = std::make_shared<kite::TextureSource>(width, height, [file, path, ahead] {
            if (ahead)
                if (auto bitmap = ahead->take()) return bitmap;
            return decodeSplash(*file, path);
        });
        auto weak = std::weak_ptr<kite::TextureSource>(source);
        if (ahead && ahead->ready()) {
            // Uploaded now, in time for the first frame. The source lets go of the pixels once they are on
            // the GPU; their memory goes back (12 MB at 1920 x 1080, 1 to 3 ms to unmap) on a thread of its
            // own rather than before the first frame (a picture decoded ahead means threads can run).
            auto bitmap = ahead->take();
            source->setBitmap(bitmap);
            if (bitmap)
                _splashRelease = std::thread([pixels = std::move(bitmap)]() mutable { pixels.reset(); });
        } else if (ahead) {
            ahead->waiting = source; // handed over when it is in, unless a frame took it first
        } else {
            kite::WorkerPool::shared().submit([weak, decode = source->decoder()] {
                auto bitmap = decode();
                kite::EventLoop::mainPtr()->post([weak, bitmap] {
                    if (auto source = weak.lock()) source->setBitmap(bitmap);
                });
            });
        }
        _splash = std::make_shared<kite::Image>(
            std::make_shared<kite::Texture>(source, kite::Rect{0, 0, double(width), double(height)}));
        _splash->setSmoothing(true);
        _framework->nativeOverlay()->addChild(_splash);
    } else {
        kite::trace("splash picture", path, "cannot be shown:", bytes.empty() ? "no file" : "not a picture");
    }

    _progressBar = ProgressBar::create(stageWidth, 10);
    _progressBar->setX(0);
    _progressBar->setY(stageHeight - 10);
    _framework->nativeOverlay()->addChild(_progressBar);
}

void Main::loadAssets() {
    // Kept in a member because the load outlives this call and mainPackageUsable() reads the
    // results from it.
    _firstLoad = std::make_shared<kite::AssetManager>(firstLoadOptions());
    _ui = UI::create<MainUI>();
    _firstLoad->enqueue(_ui->urls());
    AppTrack::trackEvent("加载UI", "开始加载主界面");
    std::weak_ptr<Main> weak = weak_from_this();
    _firstLoad->loadQueue([weak](double ratio) {
        auto self = weak.lock();
        if (!self) return;
        if (self->_progressBar) self->_progressBar->setRatio(ratio);
        // Anything short of exactly 1 just moves the bar; the steps below belong to the finished
        // load.
        if (ratio != 1) return;
        kite::AssetManager::endPrefetch(); // what the load did not take is not wanted
        kite::Runtime::instance().reclaimMemory(false);
        std::string why;
        if (!self->mainPackageUsable(why)) {
            self->failStart("the main screen's package is damaged: " + why);
            return;
        }
        self->startGame(self->_firstLoad);
        AppTrack::trackEvent("加载UI", "加载主界面完成");
    });
}

bool Main::mainPackageUsable(std::string& why) const {
    // The packages among the main screen's urls, as the converter picks them: a folder whose description
    // was loaded. Building them here costs little (the pictures are decoded already) and tells, unlike
    // the conversion itself, why a damaged package cannot be used.
    std::vector<std::string> names;
    for (const std::string& url : _ui->urls()) {
        std::string path = url;
        // Trailing separators go first, so that the last path component is the folder's name:
        // "ui/main/" becomes "ui/main".
        while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
            path.pop_back();
        auto name = kite::getBasenameFromUrl(path);
        // A url counts only when JSON was loaded under its name, and a name listed twice is passed
        // on once.
        if (name && _firstLoad->getJson(*name) && std::find(names.begin(), names.end(), *name) == names.end())
            names.push_back(*name);
    }
    if (names.empty()) {
        why = "no animation description was loaded";
        return false;
    }
    // When the build fails, the reason comes from the converter through why; a bundle that lacks
    // the screen's timeline gets its reason below.
    auto bundle = kite::AnimConverter::build(names, *_firstLoad, &why);
    if (bundle && !bundle->createMovieClip(_ui->swfName())) {
        why = "it has no timeline named " + _ui->swfName();
        return false;
    }
    return bundle != nullptr;
}

void Main::failStart(const std::string& why) {
    // The splash would otherwise stay up for good with no key to end it: say why, and end.
    kite::EventLog::emit("app.fail", {{"reason", why}});
    kite::Runtime::instance().fail(START_FAILURE_STATUS, "cannot start: " + why);
}

void Main::startGame(const std::shared_ptr<kite::AssetManager>& assets) {
    _game = std::dynamic_pointer_cast<Game>(_framework->root());
    if (!_game) return;
    // Comes before the main screen's init, so that the director has its host and the overlays
    // exist by then.
    _game->start(UIClass::of<LoadingUI>(), UIClass::of<WaitingUI>());
    std::weak_ptr<Main> weak = weak_from_this();
    _ui->init(assets, false, [weak] {
        auto self = weak.lock();
        if (!self || !self->_game) return;
        // The screen goes up before the start-up listener is removed, so there is no moment at
        // which Home goes unanswered.
        self->_game->showUI(self->_ui);
        kite::Runtime::instance().removeKeyListener(self->_startKeyId);
        self->_startKeyId = 0;
        // The splash stays 60 ms longer, between three and four frames at 60 a second, giving the
        // new screen time to be drawn.
        kite::EventLoop::main().setTimeout(SPLASH_REMOVAL_MS, [weak] {
            if (auto s = weak.lock()) s->removeElements();
        });
    });
}

void Main::removeElements() {
    auto overlay = _framework->nativeOverlay();
    if (_splash && overlay->getChildIndex(_splash.get()) >= 0) overlay->removeChild(_splash);
    _splash.reset();
    if (_progressBar && overlay->getChildIndex(_progressBar.get()) >= 0) overlay->removeChild(_progressBar);
    _progressBar.reset();
    if (_splashRelease.joinable()) _splashRelease.join();
    kite::EventLog::emit("splash.removed");
}

void Main::onDeactivate() {
    auto& runtime = kite::Runtime::instance();
    runtime.setKeepAwake(false);
    // _game is null until the first load has finished, so a deactivation during loading stops just
    // the framework and the services. The screen is stopped before the framework that runs it.
    if (_game) _game->stop();
    _framework->stop(true);
    AppTrack::toggle(false);
    UIDirector::toggle(false);
}

void Main::onActivate() {
    // The screen resumes before frames start again, and the screen lock is held off last, once
    // everything runs.
    if (_game) _game->resume();
    _framework->start();
    AppTrack::toggle(true);
    UIDirector::toggle(true);
    kite::Runtime::instance().setKeepAwake(true);
}

void Main::onOrientationChange(OrientationChange& change) {
    // These two orientations are refused; any other value leaves the change as it came.
    if (change.afterOrientation == "default" || change.afterOrientation == "upsideDown")
        change.defaultPrevented = true;
}

} // namespace velmi
