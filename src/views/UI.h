#pragma once

#include "platform/anim/AnimBundle.h"
#include "platform/anim/MovieClip.h"
#include "platform/assets/AssetManager.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/Container.h"
#include "platform/display/Touch.h"
#include "utils/Vars.h"
#include "views/MP3Manager.h"
#include "views/MP3Player.h"
#include "views/TVManager.h"

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace velmi {

class UI;

/// A screen class as the director takes it: its type (the key of the box cache) and a way to make one.
///
///     UIDirector::openBox(UIClass::of<ExitUI>(), {}, nullptr, true);
struct UIClass {
    std::type_index type;
    std::function<std::shared_ptr<UI>(Vars)> make;

    template <typename T> static UIClass of();
};

/// Base of every screen, box and overlay. A concrete screen names its animation package (`urls`,
/// `swfName`) and itself (`uiName`), finds its named parts in `bind`, and starts and ends its behaviour
/// in `startup` and `shutdown`. The base runs the life cycle around them:
///
///  - init: the converter turns the loaded package into the screen's bundle, the root clip (the
///    bundle's timeline `swfName`) becomes the first child, `bind` runs, then the completion;
///  - entering the display tree: `startup` then `showTVButton` (at once when ready, else when the
///    initialisation finishes);
///  - leaving it: `shutdown`, then `dispose` when `autoDispose`, else the screen waits to enter again.
///
/// It also offers the named-part look-up, clip playing, the screen's sounds (background music and the
/// effect, voice and audio channels), touch registration with the tap/swipe dispatcher, the focus ring
/// and the remote-control hooks. Each step of the life cycle is reported on the events channel
/// ("screen.init", "screen.ready", "screen.startup", "screen.shutdown", "screen.dispose", "screen.stop",
/// "screen.resume"; docs/events.md).
///
///     class ExitUI : public UI { ... };
///     auto box = UI::create<ExitUI>();
///     box->init(nullptr, true, [] { ... });
class UI : public kite::Container {
public:
    /// The swipe threshold in stage units: touches that end this far or farther from where they began
    /// are swipes, nearer ones taps.
    static constexpr double TOUCH_ABS_XY = 50;

    /// Makes a screen: constructs it, stores `vars` through the setter (so the screen's varmap runs with
    /// them), and starts listening for its entering the display tree.
    template <typename T> static std::shared_ptr<T> create(Vars vars = {}) {
        auto ui = std::make_shared<T>();
        ui->construct(std::move(vars));
        return ui;
    }

    UI() = default;
    ~UI() override;

    // --- life cycle --------------------------------------------------------------------------------
    /// Starts the initialisation. `asset` holds the loaded package (none: the converter reads the files
    /// itself); `disposeAsset` says whether the screen owns it; `onComplete` runs when it is ready.
    void init(std::shared_ptr<kite::AssetManager> asset = nullptr, bool disposeAsset = true,
              std::function<void()> onComplete = nullptr);
    void dispose() override;

    const std::shared_ptr<kite::AssetManager>& asset() const { return _asset; }
    const std::shared_ptr<kite::AnimBundle>& bundle() const { return _bundle; }
    const std::shared_ptr<kite::MovieClip>& rootMc() const { return _rootMc; }
    bool isInit() const { return _isInit; }
    bool isBox() const { return _isBox; }
    void setIsBox(bool v) { _isBox = v; }

    // --- what a screen provides ------------------------------------------------------------------
    virtual void varmap(const Vars& vars);
    virtual void bind();
    virtual void startup();
    virtual void shutdown();
    virtual std::vector<std::string> urls() const;
    virtual std::string swfName() const;
    /// The screen's full class name by default.
    virtual std::string uiName() const;
    virtual bool autoDispose() const { return _autoDispose; }

    const Vars& vars() const { return _vars; }
    void setVars(Vars vars);
    /// Created empty on first read; the same record afterwards.
    Vars& info();

    /// A box closes itself through the director; other screens do nothing.
    virtual void close();
    /// A box closes itself; any other screen quits the application.
    virtual void exit();

    // --- named parts and clips --------------------------------------------------------------------
    /// The part named `name` at most three levels below `content` (default: the root clip), level by
    /// level, the first match in child order on each level.
    virtual std::shared_ptr<kite::DisplayObject>
    getItem(const std::string& name, std::shared_ptr<kite::DisplayObject> content = nullptr);
    std::shared_ptr<kite::MovieClip> getClip(const std::string& name,
                                             std::shared_ptr<kite::DisplayObject> content = nullptr);

    void resetMc(const std::shared_ptr<kite::MovieClip>& mc, bool visible = false, bool mouseEnabled = false,
                 bool mouseChildren = false, bool useHandCursor = false, bool buttonMode = false);
    /// Plays `mc` from `begin` until it reaches `end` (or its last frame), then stops it and calls `onEnd`.
    /// Ignored while the clip is still playing to a frame, even from inside its own end callback.
    void playMcToFrame(const std::shared_ptr<kite::MovieClip>& mc, std::function<void()> onEnd = nullptr,
                       int begin = 1, int end = INT_MAX, double fps = 24);
    void playMc(const std::shared_ptr<kite::MovieClip>& mc, std::function<void()> onEnd = nullptr);
    void loopMc(const std::shared_ptr<kite::MovieClip>& mc, double fps = 24);
    /// Whether `mc` is playing to a frame now.
    bool isPlayingToFrame(const kite::MovieClip* mc);
    /// Ends a play to a frame where the clip is, without its end callback, so that a new one can start.
    void cancelPlayToFrame(const kite::MovieClip* mc);

    // --- sounds -----------------------------------------------------------------------------------
    void playBackgroundMp3(const std::string& url);
    void pauseBackgroundMp3();
    std::shared_ptr<MP3Player> playMp3(const std::string& url,
                                       std::shared_ptr<kite::AssetManager> asset = nullptr,
                                       const Vars* vars = nullptr);
    std::shared_ptr<MP3Player> playAudio(const std::string& url,
                                         std::shared_ptr<kite::AssetManager> asset = nullptr,
                                         const Vars* vars = nullptr);
    std::shared_ptr<MP3Player> playEffect(const std::string& url,
                                          std::shared_ptr<kite::AssetManager> asset = nullptr,
                                          const Vars* vars = nullptr);
    /// Silences the screen: background music stops, the voice pauses. The wanted flag stays.
    virtual void stop();
    /// As stop(); `pauseAudio` pauses the audio channel too.
    void stop2(bool pauseAudio = false);
    /// Background music continues where it stopped when wanted; paused channels resume.
    virtual void resume();
    bool backgroundMusicWanted() const { return _bgMp3State; }
    const std::shared_ptr<MP3Player>& backgroundPlayer() const { return _bgMp3; }
    MP3Manager& mp3Manager() { return *_mp3Mgr; }

    // --- touch ------------------------------------------------------------------------------------
    using TouchListener = std::function<void(kite::TouchEvent&)>;
    using SwipeListener = std::function<void(kite::TouchEvent&, int offsetX, int offsetY)>;
    /// Registers a tap target (also put on the focus ring with `addTVButton`).
    void attachTouchEvent(const std::shared_ptr<kite::DisplayObject>& target, TouchListener listener,
                          bool addTVButton = false);
    /// Registers a swipe target.
    void attachSwipeEvent(const std::shared_ptr<kite::DisplayObject>& target, SwipeListener listener);
    void detachTouchEvent(const std::shared_ptr<kite::DisplayObject>& target);
    /// Registers a plain listener that sees every touch event of `target` (only if it has none yet).
    void attachEvent(const std::shared_ptr<kite::DisplayObject>& target, TouchListener listener);
    void detachEvent(const std::shared_ptr<kite::DisplayObject>& target);
    void detachAllTouchEvent();

    // --- remote control ---------------------------------------------------------------------------
    TVManager& tvm() { return _tvm; }
    virtual void onTVLeft();
    virtual void onTVUp();
    virtual void onTVRight();
    virtual void onTVDown();
    virtual void onTVEnter();
    virtual void onTVBack();
    /// Menu let go within UIDirector::MENU_HOLD_MS of its press.
    virtual void onTVMenu();
    /// Menu held down for UIDirector::MENU_HOLD_MS (in place of onTVMenu); nothing by default.
    virtual void onTVMenuHold() {}
    virtual void onTVHome();
    virtual void showTVButton();
    virtual void onTVOther(kite::KeyboardEvent& event);

    // --- files ------------------------------------------------------------------------------------
    /// `path` with "{0}" replaced by the aspect text, in the install folder.
    static std::string appFile(const std::string& path);
    /// The same for a given aspect text ("1920x1080", "2048x1536").
    static std::string appFile(const std::string& path, const std::string& aspect);
    /// An empty container at once; the picture `url` appears in it, sized width × height, once loaded.
    std::shared_ptr<kite::Container> loadIMG(const std::string& url, double width, double height);

protected:
    void setAutoDispose(bool v) { _autoDispose = v; }
    /// Keeps a callback from running after the screen is gone.
    std::weak_ptr<UI> weakSelf() { return std::static_pointer_cast<UI>(shared_from_this()); }
    std::shared_ptr<UI> self() { return std::static_pointer_cast<UI>(shared_from_this()); }

private:
    void construct(Vars vars);
    void onConversionComplete(const std::shared_ptr<kite::AnimBundle>& bundle);
    void setup();
    void onAddedToStage(kite::Event& e);
    void onRemovedFromStage(kite::Event& e);
    /// Makes the pictures of the screen's own assets (an owned asset manager, or the one its package was
    /// loaded into) decode again, or frees their pixels while the screen waits off screen.
    void holdPictures(bool hold);
    void listenForEntering();
    void onTouchEvent(kite::TouchEvent& event);
    void ensureDispatcher(const std::shared_ptr<kite::DisplayObject>& target);
    void checkPlayToFrame(const kite::MovieClip* mc);

    std::shared_ptr<kite::AssetManager> _asset;
    bool _disposeAsset = false;
    std::shared_ptr<kite::AnimBundle> _bundle;
    std::shared_ptr<kite::MovieClip> _rootMc;
    std::function<void()> _onInitComplete;
    bool _onStartup = false;
    bool _autoDispose = true;
    Vars _vars;
    std::unique_ptr<Vars> _info;
    bool _isInit = false;
    bool _isBox = false;
    bool _disposed = false;
    bool _bgMp3State = false;
    std::shared_ptr<MP3Player> _bgMp3;
    std::shared_ptr<MP3Manager> _mp3Mgr;
    TVManager _tvm;
    kite::EventListenerId _enterId = 0, _leaveId = 0;

    // Play-to-frame records, weakly keyed: a dropped clip simply drops out.
    struct PlayRecord {
        std::weak_ptr<kite::MovieClip> clip;
        int end = INT_MAX;
        std::function<void()> onEnd;
        kite::EventListenerId frameId = 0, tickId = 0;
        bool ending = false;
    };
    std::map<const kite::MovieClip*, PlayRecord> _playRecords;

    // Touch registrations and touch start positions, all weakly keyed: a registered object (the stage,
    // for one) must not keep its screen, nor the screen it.
    struct Registration {
        std::weak_ptr<kite::DisplayObject> target;
        TouchListener tap;
        SwipeListener swipe;
        kite::EventListenerId dispatcherId = 0; ///< the tap/swipe dispatcher's subscription, 0 if none
    };
    std::map<const kite::DisplayObject*, Registration> _touchTargets;
    struct PlainRegistration {
        std::weak_ptr<kite::DisplayObject> target;
        kite::EventListenerId id;
    };
    std::map<const kite::DisplayObject*, PlainRegistration> _plainTargets;
    struct StartPoint {
        std::weak_ptr<kite::DisplayObject> target;
        double x, y;
    };
    std::map<const kite::DisplayObject*, StartPoint> _touchStart;
    std::vector<std::shared_ptr<kite::AssetManager>> _imageLoads;
};

template <typename T> UIClass UIClass::of() {
    return {std::type_index(typeid(T)),
            [](Vars vars) -> std::shared_ptr<UI> { return UI::create<T>(std::move(vars)); }};
}

} // namespace velmi
