// The screen base class. Sections, in order:
//   life cycle                 init, the package's conversion, setup, entering and leaving the stage, dispose
//   what a screen provides     the hooks a screen overrides, its options, close and exit
//   named parts and clips      finding children by name, resetting clips, playing a clip to a frame
//   sounds                     the background player and the sound channels, stop and resume
//   touch                      touch and swipe listeners, the one dispatcher a target gets
//   remote control             the default key hooks and the focus highlight
//   files                      paths in the package, pictures loaded by path

#include "views/UI.h"

#include "platform/anim/AnimConverter.h"
#include "platform/assets/AssetName.h"
#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "platform/display/Image.h"
#include "utils/AppFile.h"
#include "views/UIDirector.h"

#include <cmath>
#include <cxxabi.h>
#include <stdexcept>

namespace velmi {

using kite::DisplayObject;
using kite::MovieClip;
using kite::TouchPhase;

// Covers a screen freed without dispose(); after dispose() both tables are empty and the loops do
// nothing.
UI::~UI() {
    // Objects that outlive the screen (the stage) lose the screen's listeners with it.
    for (auto& [key, reg] : _touchTargets) {
        if (auto target = reg.target.lock(); target && reg.dispatcherId)
            target->removeEventListener(kite::EventType::TOUCH, reg.dispatcherId);
    }
    for (auto& [key, reg] : _plainTargets) {
        if (auto target = reg.target.lock()) target->removeEventListener(kite::EventType::TOUCH, reg.id);
    }
}

// Holds the set-up that a C++ constructor cannot do: setVars() calls the virtual varmap(), which
// would not reach a subclass's override while the base is still being built. The sound manager is
// made here because later methods use it without a null check.
void UI::construct(Vars vars) {
    _mp3Mgr = std::make_shared<MP3Manager>();
    setVars(std::move(vars));
    listenForEntering();
}

// --- life cycle ----------------------------------------------------------------------------------

void UI::init(std::shared_ptr<kite::AssetManager> asset, bool disposeAsset,
              std::function<void()> onComplete) {
    _asset = std::move(asset);
    _disposeAsset = disposeAsset;
    _onInitComplete = std::move(onComplete);
    kite::EventLog::emit("screen.init",
                         {{"ui", uiName()}, {"assets", _asset != nullptr}, {"owned", _disposeAsset}});
    // swfName is asked only when there are urls: a screen without a package need not name one.
    std::vector<std::string> packages = urls();
    if (!packages.empty() && !swfName().empty()) {
        auto weak = weakSelf();
        kite::AnimConverter::convert(packages, _asset, [weak](std::shared_ptr<kite::AnimBundle> bundle) {
            if (auto ui = weak.lock()) ui->onConversionComplete(bundle);
        });
    } else {
        setup();
    }
}

void UI::onConversionComplete(const std::shared_ptr<kite::AnimBundle>& bundle) {
    if (_disposed || !bundle) return;
    auto root = bundle->createMovieClip(swfName());
    if (!root) {
        // The package holds no timeline of that name: the screen cannot be shown.
        kite::trace(uiName(), "has no timeline named", swfName(), "in its package");
        return;
    }
    _bundle = bundle;
    // The root must be in place before bind(), because getItem() searches it by default. It goes
    // in at index 0, behind children added earlier.
    _rootMc = root;
    addChildAt(_rootMc, 0);
    bind();
    // Set before setup(), whose completion callback usually puts the screen on the stage:
    // onAddedToStage() runs startup() only when it finds this flag.
    _isInit = true;
    kite::EventLog::emit("screen.ready", {{"ui", uiName()}});
    setup();
}

void UI::setup() {
    // The completion usually puts the screen on display, which runs startup when it is ready.
    if (auto done = _onInitComplete) done();
    // A screen that waits off screen (an overlay) holds no pixels meanwhile.
    if (!_disposed && !autoDispose() && !isOnStage()) holdPictures(false);
    // The flag is set when the screen reached the stage while _isInit was false: during a
    // conversion, or from the completion above if there is no package. With _isInit true,
    // onAddedToStage() ran startup() itself and cleared the flag, so it does not run twice. The
    // completion may also have disposed of the screen, hence the second test.
    if (_onStartup && !_disposed) {
        _onStartup = false;
        kite::EventLog::emit("screen.startup", {{"ui", uiName()}});
        startup();
        showTVButton();
    }
}

void UI::listenForEntering() {
    if (_enterId) return;
    _enterId =
        addEventListener(kite::EventType::ADDED_TO_STAGE, [this](kite::Event& e) { onAddedToStage(e); });
}

void UI::onAddedToStage(kite::Event& e) {
    if (e.target().get() != this) return;
    // Entering is heard once per stay: this listener goes now and onRemovedFromStage() adds it
    // again for a screen that is kept. The leaving listener is added once and stays.
    removeEventListener(kite::EventType::ADDED_TO_STAGE, _enterId);
    _enterId = 0;
    if (!_leaveId) {
        _leaveId = addEventListener(kite::EventType::REMOVED_FROM_STAGE,
                                    [this](kite::Event& ev) { onRemovedFromStage(ev); });
    }
    if (_isInit) {
        // Pictures were given back while the screen waited off stage, so they must return before
        // startup() can use them.
        holdPictures(true);
        _onStartup = false;
        kite::EventLog::emit("screen.startup", {{"ui", uiName()}});
        startup();
        showTVButton();
    } else {
        _onStartup = true;
    }
}

void UI::onRemovedFromStage(kite::Event& e) {
    if (e.target().get() != this) return;
    auto keep = self(); // disposal below must not free the screen while it runs
    // A screen that leaves before it was ready must not start later. shutdown() still runs for it,
    // so an override has to cope with parts that bind() has not set yet.
    _onStartup = false;
    kite::EventLog::emit("screen.shutdown", {{"ui", uiName()}});
    shutdown();
    if (autoDispose()) {
        dispose();
    } else {
        holdPictures(false);
        listenForEntering();
    }
}

void UI::holdPictures(bool hold) {
    // Covers only pictures this screen owns: its asset manager if it was handed over with
    // disposeAsset, and the bundle's own. A shared manager is left out, as another screen may be
    // showing its pictures.
    for (const auto& assets : {_disposeAsset ? _asset : nullptr, _bundle ? _bundle->ownAssets : nullptr}) {
        if (!assets) continue;
        if (hold)
            assets->restorePictures();
        else
            assets->releasePictures();
    }
}

void UI::dispose() {
    if (_disposed) return;
    _disposed = true;
    kite::EventLog::emit("screen.dispose", {{"ui", uiName()}});
    if (_bundle) {
        _bundle->dispose();
        _bundle.reset();
    }
    if (_asset && _disposeAsset) {
        _asset->purge();
        _asset.reset();
    }
    _mp3Mgr->stop(true);
    _mp3Mgr->dispose();
    detachAllTouchEvent();
    // Clips may outlive the screen, so their listeners are taken off; the onEnd callbacks of
    // unfinished plays are dropped, not called.
    for (auto& [clip, record] : _playRecords) {
        if (auto mc = record.clip.lock()) {
            if (record.frameId) mc->removeEventListener(kite::EventType::FRAME, record.frameId);
            if (record.tickId) mc->removeEventListener(kite::EventType::ENTER_FRAME, record.tickId);
        }
    }
    _playRecords.clear();
    for (auto& load : _imageLoads)
        load->purge();
    _imageLoads.clear();
    _enterId = _leaveId = 0;
    kite::Container::dispose();
}

// --- what a screen provides ----------------------------------------------------------------------

void UI::varmap(const Vars&) {}
// Throws instead of doing nothing, so a packaged screen that does not override it fails at its
// first loading. startup() does the same on the first showing.
void UI::bind() {
    throw std::logic_error(uiName() + " bind()方法没有实现");
}
void UI::startup() {
    throw std::logic_error(uiName() + " startup()方法没有实现");
}
void UI::shutdown() {
    kite::trace(uiName(), "shutdown");
}
// init() asks every screen for this, so one without a package has to override it with an empty
// list.
std::vector<std::string> UI::urls() const {
    throw std::logic_error(uiName() + " urls属性没有实现");
}
std::string UI::swfName() const {
    throw std::logic_error(uiName() + " swfName属性没有实现");
}

std::string UI::uiName() const {
    // typeid on *this names the most derived class, for example velmi::Foo for a class Foo in this
    // namespace; called from a constructor or destructor it names the class being built or torn
    // down. The demangler allocates with malloc, hence std::free as the deleter.
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

void UI::setVars(Vars vars) {
    _vars = std::move(vars);
    varmap(_vars);
}

Vars& UI::info() {
    if (!_info) _info = std::make_unique<Vars>();
    return *_info;
}

// Does nothing for a screen that is not a box, so the default Back key has no effect there.
void UI::close() {
    if (_isBox) UIDirector::closeBox(self());
}

// Unlike close(), this ends the whole program when the screen is not a box; the default Home key
// comes here.
void UI::exit() {
    if (_isBox)
        UIDirector::closeBox(self());
    else
        kite::Runtime::instance().quit(0);
}

// --- named parts and clips -----------------------------------------------------------------------

std::shared_ptr<DisplayObject> UI::getItem(const std::string& name, std::shared_ptr<DisplayObject> content) {
    // The search goes level by level and stops at the third: the content's children, their
    // children, then the grandchildren's children. Each level is finished before the next, so of
    // two parts with the same name the one nearer the top wins, even if it lies in a later branch.
    if (!content) content = _rootMc;
    auto container = std::dynamic_pointer_cast<kite::Container>(content);
    if (!container || name.empty()) return nullptr;
    if (auto hit = container->getChildByName(name)) return hit; // a clip's named part is its named child
    for (const auto& child : container->children()) {
        if (auto c = std::dynamic_pointer_cast<kite::Container>(child))
            if (auto hit = c->getChildByName(name)) return hit;
    }
    for (const auto& child : container->children()) {
        auto c = std::dynamic_pointer_cast<kite::Container>(child);
        if (!c) continue;
        for (const auto& grandchild : c->children()) {
            if (auto g = std::dynamic_pointer_cast<kite::Container>(grandchild))
                if (auto hit = g->getChildByName(name)) return hit;
        }
    }
    return nullptr;
}

std::shared_ptr<MovieClip> UI::getClip(const std::string& name, std::shared_ptr<DisplayObject> content) {
    return std::dynamic_pointer_cast<MovieClip>(getItem(name, std::move(content)));
}

void UI::resetMc(const std::shared_ptr<MovieClip>& mc, bool visible, bool mouseEnabled, bool mouseChildren,
                 bool useHandCursor, bool buttonMode) {
    if (!mc) return;
    mc->setVisible(visible);
    mc->setTouchable(mouseEnabled);
    mc->setTouchableChildren(mouseChildren);
    mc->setUseHandCursor(useHandCursor);
    mc->setButtonMode(buttonMode);
    mc->gotoAndStop(1);
}

bool UI::isPlayingToFrame(const MovieClip* mc) {
    auto it = _playRecords.find(mc);
    if (it == _playRecords.end()) return false;
    if (it->second.clip.expired()) { // another clip now lives at the address of a dropped one
        _playRecords.erase(it);
        return false;
    }
    return true;
}

void UI::playMcToFrame(const std::shared_ptr<MovieClip>& mc, std::function<void()> onEnd, int begin, int end,
                       double fps) {
    // A clip already on its way keeps its first play: the new begin, end and onEnd are ignored
    // until it ends or cancelPlayToFrame() is called.
    if (!mc || isPlayingToFrame(mc.get())) return;
    PlayRecord& record = _playRecords[mc.get()];
    record.clip = mc;
    record.end = end;
    record.onEnd = std::move(onEnd);
    mc->setFps(fps);
    mc->setVisible(true);
    mc->gotoAndPlay(begin);
    // Every frame the clip enters is checked, so the clip stops exactly on `end` even when one display
    // frame spans several of its frames; the display tick covers a clip that has nothing left to enter.
    const MovieClip* key = mc.get();
    auto check = [weak = weakSelf(), key](kite::Event&) {
        if (auto ui = weak.lock()) ui->checkPlayToFrame(key);
    };
    record.frameId = mc->addEventListener(kite::EventType::FRAME, check);
    record.tickId = mc->addEventListener(kite::EventType::ENTER_FRAME, check);
}

void UI::checkPlayToFrame(const MovieClip* key) {
    auto it = _playRecords.find(key);
    if (it == _playRecords.end() || it->second.ending) return;
    auto mc = it->second.clip.lock();
    if (!mc) {
        _playRecords.erase(it);
        return;
    }
    int frame = mc->currentFrame();
    // The clip's last frame ends the play too: with `end` at 40 and only 25 frames, it stops at 25
    // instead of waiting for a frame that cannot come.
    if (frame < it->second.end && frame < mc->totalFrames()) return;
    it->second.ending = true;
    mc->removeEventListener(kite::EventType::FRAME, it->second.frameId);
    mc->removeEventListener(kite::EventType::ENTER_FRAME, it->second.tickId);
    mc->stop();
    // A copy, because the callback may dispose of the screen and so clear the records under it.
    // The erase below goes by key for the same reason: the iterator may be dead by then.
    auto onEnd = it->second.onEnd;
    auto keep = self();
    if (onEnd) onEnd();
    // The record goes only now, so a new play of this clip from inside its own callback is ignored.
    _playRecords.erase(key);
}

// Stops the clip where it is and does not call onEnd. Called from inside onEnd it does nothing.
void UI::cancelPlayToFrame(const MovieClip* key) {
    auto it = _playRecords.find(key);
    if (it == _playRecords.end() || it->second.ending) return;
    if (auto mc = it->second.clip.lock()) {
        mc->removeEventListener(kite::EventType::FRAME, it->second.frameId);
        mc->removeEventListener(kite::EventType::ENTER_FRAME, it->second.tickId);
        mc->stop();
    }
    _playRecords.erase(it);
}

void UI::playMc(const std::shared_ptr<MovieClip>& mc, std::function<void()> onEnd) {
    playMcToFrame(mc, std::move(onEnd));
}

// No play record is made here: isPlayingToFrame() and cancelPlayToFrame() do not know of the loop.
void UI::loopMc(const std::shared_ptr<MovieClip>& mc, double fps) {
    if (!mc) return;
    mc->setFps(fps);
    mc->setLoop(true);
    mc->setVisible(true);
    mc->playAll();
}

// --- sounds --------------------------------------------------------------------------------------

void UI::playBackgroundMp3(const std::string& url) {
    Vars options{{"loops", 10000}, {"reset", false}};
    if (_bgMp3) {
        // Music that is running goes on even if `url` names another piece; pause it first to
        // change it.
        if (!_bgMp3->running()) _bgMp3->play(url, _asset, &options);
    } else {
        _bgMp3 = std::make_shared<MP3Player>(url, _asset, &options);
        _bgMp3->setChannelName("background");
        _bgMp3->play(url, _asset, &options);
    }
    _bgMp3State = true;
}

void UI::pauseBackgroundMp3() {
    if (!_bgMp3) return;
    _bgMp3->stop();
    // Tells resume() that the silence is wanted. stop2() leaves the flag as it is, so music it
    // halts starts again on resume().
    _bgMp3State = false;
}

std::shared_ptr<MP3Player> UI::playMp3(const std::string& url, std::shared_ptr<kite::AssetManager> asset,
                                       const Vars* vars) {
    return _mp3Mgr->playMp3(url, asset ? asset : _asset, vars);
}

std::shared_ptr<MP3Player> UI::playAudio(const std::string& url, std::shared_ptr<kite::AssetManager> asset,
                                         const Vars* vars) {
    return _mp3Mgr->playAudio(url, asset ? asset : _asset, vars);
}

std::shared_ptr<MP3Player> UI::playEffect(const std::string& url, std::shared_ptr<kite::AssetManager> asset,
                                          const Vars* vars) {
    return _mp3Mgr->playMp3Item(url, asset ? asset : _asset, vars);
}

void UI::stop() {
    stop2(false);
}

void UI::stop2(bool pauseAudio) {
    kite::EventLog::emit("screen.stop", {{"ui", uiName()}});
    if (_bgMp3) _bgMp3->stop();
    _mp3Mgr->pause(pauseAudio);
}

void UI::resume() {
    kite::EventLog::emit("screen.resume", {{"ui", uiName()}});
    // Music that is still playing goes on as it is: a play() would stop and start it again.
    if (_bgMp3 && _bgMp3State && !_bgMp3->running()) _bgMp3->play();
    _mp3Mgr->resume();
}

// --- touch ---------------------------------------------------------------------------------------

void UI::ensureDispatcher(const std::shared_ptr<DisplayObject>& target) {
    Registration& reg = _touchTargets[target.get()];
    if (reg.target.lock() != target) reg = Registration{}; // another object now lives at that address
    reg.target = target;
    // One dispatcher serves a target's tap and swipe alike, so a second attach adds none. A target
    // that already has another touch listener gets none either.
    if (reg.dispatcherId || target->hasEventListener(kite::EventType::TOUCH)) return;
    reg.dispatcherId = target->addEventListener(kite::EventType::TOUCH, [weak = weakSelf()](kite::Event& e) {
        auto ui = weak.lock();
        auto* te = dynamic_cast<kite::TouchEvent*>(&e);
        if (ui && te) ui->onTouchEvent(*te);
    });
}

void UI::attachTouchEvent(const std::shared_ptr<DisplayObject>& target, TouchListener listener,
                          bool addTVButton) {
    if (!target || !listener) return;
    ensureDispatcher(target);
    _touchTargets[target.get()].tap = listener;
    // The focus ring gets its own copy and calls it directly, without the distance test of
    // onTouchEvent(). detachTouchEvent() does not take that copy away.
    if (addTVButton) _tvm.push(target, std::move(listener));
}

void UI::attachSwipeEvent(const std::shared_ptr<DisplayObject>& target, SwipeListener listener) {
    if (!target || !listener) return;
    ensureDispatcher(target);
    _touchTargets[target.get()].swipe = std::move(listener);
}

// Drops the tap and the swipe listener together, and any touch in progress, so a finger lifted
// later counts for nothing.
void UI::detachTouchEvent(const std::shared_ptr<DisplayObject>& target) {
    if (!target) return;
    auto it = _touchTargets.find(target.get());
    if (it == _touchTargets.end()) return;
    if (it->second.dispatcherId) target->removeEventListener(kite::EventType::TOUCH, it->second.dispatcherId);
    _touchTargets.erase(it);
    _touchStart.erase(target.get());
}

// The plain variant: the listener gets touch events as they come, whatever their phase, with no
// tap or swipe test and no entry in the focus ring.
void UI::attachEvent(const std::shared_ptr<DisplayObject>& target, TouchListener listener) {
    if (!target || !listener) return;
    if (target->hasEventListener(kite::EventType::TOUCH)) return;
    auto id =
        target->addEventListener(kite::EventType::TOUCH, [listener = std::move(listener)](kite::Event& e) {
            if (auto* te = dynamic_cast<kite::TouchEvent*>(&e)) listener(*te);
        });
    _plainTargets[target.get()] = {target, id};
}

void UI::detachEvent(const std::shared_ptr<DisplayObject>& target) {
    if (!target) return;
    auto it = _plainTargets.find(target.get());
    if (it == _plainTargets.end()) return;
    target->removeEventListener(kite::EventType::TOUCH, it->second.id);
    _plainTargets.erase(it);
}

void UI::detachAllTouchEvent() {
    auto targets = std::move(_touchTargets);
    _touchTargets.clear();
    for (auto& [key, reg] : targets) {
        if (auto target = reg.target.lock(); target && reg.dispatcherId)
            target->removeEventListener(kite::EventType::TOUCH, reg.dispatcherId);
    }
    auto plain = std::move(_plainTargets);
    _plainTargets.clear();
    for (auto& [key, reg] : plain) {
        if (auto target = reg.target.lock()) target->removeEventListener(kite::EventType::TOUCH, reg.id);
    }
    _touchStart.clear();
}

void UI::onTouchEvent(kite::TouchEvent& event) {
    auto current = event.currentTarget();
    if (!current) return;
    auto keep = self(); // a listener may close the screen
    if (const kite::Touch* began = event.getTouch(this, TouchPhase::Began)) {
        _touchStart[current.get()] = {current, began->globalX, began->globalY};
    }
    if (event.getTouch(this, TouchPhase::Cancelled)) {
        _touchStart.erase(current.get()); // taken away, not released: neither a tap nor a swipe
        return;
    }
    const kite::Touch* ended = event.getTouch(this, TouchPhase::Ended);
    if (!ended) return;
    auto start = _touchStart.find(current.get());
    if (start == _touchStart.end()) return; // began elsewhere: neither a tap nor a swipe of this object
    // The starts are keyed by address. If the object that took the touch has since been freed and
    // a new one lives at its address, the stored weak pointer has expired and the touch is
    // dropped.
    bool sameObject = !start->second.target.expired();
    double dx = ended->globalX - start->second.x;
    double dy = ended->globalY - start->second.y;
    _touchStart.erase(start);
    if (!sameObject) return;
    auto reg = _touchTargets.find(current.get());
    if (reg == _touchTargets.end() || reg->second.target.lock() != current) return;
    double distance = std::sqrt(dx * dx + dy * dy);
    if (distance < TOUCH_ABS_XY) {
        // A copy again: the listener may detach itself, which erases the entry that holds it.
        if (auto tap = reg->second.tap) tap(event);
    } else if (auto swipe = reg->second.swipe) {
        int offsetX = 0, offsetY = 0;
        // The longer axis decides and the sign is turned round: dx = -120 with dy = 30, a drag to
        // the left, gives offsetX 1 and offsetY 0, while dx = 50 with dy = 80 gives offsetY -1.
        // Equal lengths count as vertical.
        if (std::abs(dx) > std::abs(dy))
            offsetX = dx > 0 ? -1 : 1;
        else
            offsetY = dy > 0 ? -1 : 1;
        swipe(event, offsetX, offsetY);
    }
}

// --- remote control ------------------------------------------------------------------------------

void UI::onTVLeft() {
    _tvm.prev();
}
// Goes through the virtual onTVLeft(), so a subclass that overrides Left alone changes Up with it;
// Down and Right are tied the same way.
void UI::onTVUp() {
    onTVLeft();
}
void UI::onTVRight() {
    _tvm.next();
}
void UI::onTVDown() {
    onTVRight();
}
void UI::onTVEnter() {
    _tvm.click();
}
void UI::onTVBack() {
    close();
}
void UI::onTVMenu() {}
void UI::onTVHome() {
    exit();
}
void UI::onTVOther(kite::KeyboardEvent&) {}

void UI::showTVButton() {
    if (UIDirector::platform() == "TV") _tvm.show();
}

// --- files ---------------------------------------------------------------------------------------

std::string UI::appFile(const std::string& path) {
    return appFile(path, UIDirector::aspect());
}

std::string UI::appFile(const std::string& path, const std::string& aspect) {
    std::string resolved = path;
    auto at = resolved.find("{0}");
    // Only the first {0} is filled in; a path without one is used as it stands, under the install
    // directory.
    if (at != std::string::npos) resolved.replace(at, 3, aspect);
    return (kite::Runtime::instance().installDir() / resolved).string();
}

std::shared_ptr<kite::Container> UI::loadIMG(const std::string& url, double width, double height) {
    // The holder goes back to the caller empty and gets the picture when the load ends. If the
    // file name, the assets or the texture is missing, it stays empty.
    auto holder = std::make_shared<kite::Container>();
    std::weak_ptr<kite::Container> weakHolder = holder;
    auto weak = weakSelf();
    auto load = AppFile::loadAssets(
        url, [weakHolder, weak, url, width, height](const std::shared_ptr<kite::AssetManager>& assets) {
            auto ui = weak.lock();
            if (ui) std::erase(ui->_imageLoads, assets);
            auto container = weakHolder.lock();
            auto name = kite::getBasenameFromUrl(url);
            if (!container || !name || !assets) return;
            auto texture = assets->getTexture(*name);
            if (!texture) return;
            container->removeChildren();
            auto image = std::make_shared<kite::Image>(texture);
            image->setName(*name);
            // Width and height are set one by one, so the picture is stretched to fill them and
            // its proportions are not kept.
            image->setWidth(width);
            image->setHeight(height);
            container->addChild(image);
        });
    // Keep the manager alive until its load completes (an empty load has completed already).
    if (load && load->isLoading()) _imageLoads.push_back(load);
    return holder;
}

} // namespace velmi
