#include "views/UIDirector.h"

#include "Game.h"
#include "platform/core/EventLog.h"
#include "platform/core/Trace.h"

#include <stdexcept>

namespace velmi {

namespace {

struct DirectorState {
    std::shared_ptr<UI> lockUI;
    std::weak_ptr<Game> game;
    std::string platform = "iOS";
    std::string aspect = "1920x1080";
    int width = 1920, height = 1080;
    bool active = true;
    kite::TimerId multiplePressTimer = 0;
    double lastKeyAt = 0; // loop time of the last accepted key
    std::map<std::type_index, std::shared_ptr<UI>> cacheUI;
    kite::ListenerId keyListener = 0;
    kite::ListenerId keyUpListener = 0;
    kite::TimerId menuHoldTimer = 0; // set while Menu is held, fires after MENU_HOLD_MS
    // Asset managers of loads under way; a screen or box owns its manager from its init on.
    std::vector<std::shared_ptr<kite::AssetManager>> loads;
    // Boxes between openBox and their showing: held here, since a box that is not cached has no other
    // owner until it is on the box layer.
    std::vector<std::shared_ptr<UI>> opening;
};

DirectorState& state() {
    static DirectorState s;
    return s;
}

// Takes a finished load's manager out of the list of loads under way.
std::shared_ptr<kite::AssetManager> takeLoad(const std::weak_ptr<kite::AssetManager>& weak) {
    auto manager = weak.lock();
    std::erase(state().loads, manager);
    return manager;
}

// The hook that a key code selects.
const char* hookName(int code) {
    switch (code) {
    case kite::KeyCode::LEFT:
        return "onTVLeft";
    case kite::KeyCode::UP:
        return "onTVUp";
    case kite::KeyCode::RIGHT:
        return "onTVRight";
    case kite::KeyCode::DOWN:
        return "onTVDown";
    case kite::KeyCode::ENTER:
        return "onTVEnter";
    case kite::KeyCode::HOME:
        return "onTVHome";
    case kite::KeyCode::MENU:
        return "onTVMenu";
    case kite::KeyCode::BACK:
        return "onTVBack";
    default:
        return "onTVOther";
    }
}

} // namespace

UIDirector::UIDirector() {
    throw std::logic_error("this class can't not be instance");
}

void UIDirector::init(const std::string& platform, const std::string& aspect, int width, int height) {
    auto& s = state();
    s.platform = platform;
    s.aspect = aspect;
    s.width = width;
    s.height = height;
    attachKeys();
}

void UIDirector::toggle(bool active) {
    state().active = active;
    if (active)
        attachKeys();
    else
        detachKeys();
}

void UIDirector::attachKeys() {
    auto& s = state();
    if (s.platform != "TV") return;
    auto& runtime = kite::Runtime::instance();
    if (s.keyListener && runtime.hasKeyListener(s.keyListener)) return;
    s.keyListener = runtime.addKeyListener([](kite::KeyboardEvent& e) { onTVPressKey(e); });
    s.keyUpListener = runtime.addKeyUpListener([](int code) { onTVReleaseKey(code); });
}

void UIDirector::detachKeys() {
    auto& s = state();
    if (s.platform != "TV" || !s.keyListener) return;
    kite::Runtime::instance().removeKeyListener(s.keyListener);
    kite::Runtime::instance().removeKeyListener(s.keyUpListener);
    s.keyListener = 0;
    s.keyUpListener = 0;
    cancelMenuHold();
}

std::shared_ptr<kite::AssetManager> UIDirector::newAssetManager() {
    kite::AssetManager::Options options;
    options.scaleFactor = 1;
    options.mipmaps = false;
    options.verbose = kite::Runtime::instance().capabilities().isDebugger;
    return std::make_shared<kite::AssetManager>(options);
}

std::shared_ptr<UI> UIDirector::replaceUI(const std::optional<UIClass>& className, Vars vars,
                                          std::shared_ptr<kite::AssetManager> assets) {
    if (!className) return nullptr;
    auto& s = state();
    auto game = s.game.lock();
    // A change is under way and its screen is being put on display: refuse this one.
    if (s.lockUI && game && game->currUI() == s.lockUI) return s.lockUI;

    auto ui = className->make(std::move(vars));
    s.lockUI = ui;
    kite::EventLog::emit("ui.replace", {{"ui", ui->uiName()}, {"assets", assets != nullptr}});
    std::shared_ptr<UI> current = game ? game->currUI() : nullptr;
    if (current) current->stop();

    std::weak_ptr<UI> weakUi = ui;
    auto complete = [weakUi] {
        auto ui = weakUi.lock();
        if (!ui) return;
        if (auto g = state().game.lock()) g->showUI(ui);
        if (state().lockUI == ui) state().lockUI.reset();
    };

    std::vector<std::string> list = assets ? std::vector<std::string>{} : ui->urls();
    if (!assets && !list.empty()) {
        auto manager = newAssetManager();
        if (game) {
            game->showLoading(true);
            std::string name = current ? current->uiName() : "";
            if (name != "连环画" && name != "启动动画") {
                game->box()->removeChildren();
                game->main()->removeChildren();
            }
        }
        manager->enqueue(list);
        s.loads.push_back(manager);
        manager->loadQueue(
            [weakUi, weakManager = std::weak_ptr<kite::AssetManager>(manager), complete](double ratio) {
                if (auto g = state().game.lock()) g->showPercent(ratio);
                if (ratio != 1) return;
                auto manager = takeLoad(weakManager);
                kite::Runtime::instance().reclaimMemory(true);
                auto ui = weakUi.lock();
                if (ui && manager) ui->init(manager, true, complete);
            });
    } else {
        ui->init(assets, false, complete);
    }
    return ui;
}

std::shared_ptr<UI> UIDirector::openBox(const std::optional<UIClass>& className, Vars vars,
                                        std::shared_ptr<kite::AssetManager> assets, bool cache) {
    if (!className) return nullptr;
    auto& s = state();
    auto game = s.game.lock();
    if (cache) {
        auto cached = s.cacheUI.find(className->type);
        if (cached != s.cacheUI.end()) {
            auto box = cached->second;
            kite::EventLog::emit("box.request", {{"ui", box->uiName()}, {"cached", true}});
            box->setVars(std::move(vars));
            if (game) {
                // What the box covers stops as at its first opening (its music would play on under the
                // box, and closing would restart it).
                auto layer = game->box();
                if (layer->numChildren() == 0) {
                    if (auto current = game->currUI()) current->stop();
                } else if (auto top =
                               std::dynamic_pointer_cast<UI>(layer->getChildAt(layer->numChildren() - 1));
                           top && top != box) {
                    top->stop();
                }
                game->showBox(box);
            }
            kite::EventLog::emit("box.open", {{"ui", box->uiName()}, {"cached", true}});
            return box;
        }
    }
    auto box = className->make(std::move(vars));
    box->setIsBox(true);
    kite::EventLog::emit("box.request", {{"ui", box->uiName()}, {"cached", false}});
    if (cache && !box->autoDispose()) s.cacheUI[className->type] = box;

    if (game) {
        auto layer = game->box();
        if (game->currUI() && layer->numChildren() == 0) game->currUI()->stop();
        if (layer->numChildren() > 0) {
            auto top = std::dynamic_pointer_cast<UI>(layer->getChildAt(layer->numChildren() - 1));
            std::string topSwf = top ? top->swfName() : std::string();
            if (!topSwf.empty() && topSwf == box->swfName()) {
                // The new box is dropped unshown; a cache entry for it would later show a box that
                // never initialised, so it goes too.
                auto entry = s.cacheUI.find(className->type);
                if (entry != s.cacheUI.end() && entry->second == box) s.cacheUI.erase(entry);
                kite::EventLog::emit("box.refused", {{"ui", box->uiName()}, {"top", top->uiName()}});
                return top;
            }
            std::string name = box->uiName();
            for (int i = layer->numChildren() - 1; i >= 0; --i) {
                auto other = std::dynamic_pointer_cast<UI>(layer->getChildAt(i));
                if (other && other != box && other->uiName() == name) layer->removeChild(other);
            }
            if (layer->numChildren() > 0) {
                if (auto newTop = std::dynamic_pointer_cast<UI>(layer->getChildAt(layer->numChildren() - 1)))
                    newTop->stop();
            }
        }
    }

    std::weak_ptr<UI> weakBox = box;
    s.opening.push_back(box);
    auto complete = [weakBox] {
        auto box = weakBox.lock();
        if (!box) return;
        std::erase(state().opening, box);
        if (auto g = state().game.lock()) g->showBox(box);
        kite::EventLog::emit("box.open", {{"ui", box->uiName()}, {"cached", false}});
    };
    std::vector<std::string> list = assets ? std::vector<std::string>{} : box->urls();
    if (!assets) {
        auto manager = newAssetManager();
        manager->enqueue(list);
        s.loads.push_back(manager);
        manager->loadQueue(
            [weakBox, weakManager = std::weak_ptr<kite::AssetManager>(manager), complete](double ratio) {
                if (ratio != 1) return;
                auto manager = takeLoad(weakManager);
                kite::Runtime::instance().reclaimMemory(false);
                auto box = weakBox.lock();
                if (box && manager) box->init(manager, true, complete);
            });
    } else {
        box->init(assets, false, complete);
    }
    return box;
}

void UIDirector::closeBox(const std::shared_ptr<UI>& box) {
    auto game = state().game.lock();
    if (!game) return;
    auto layer = game->box();
    if (!box) {
        layer->setVisible(false);
        layer->removeChildren();
        kite::EventLog::emit("box.close", {{"ui", nullptr}});
    } else if (layer->getChildIndex(box.get()) >= 0) {
        layer->removeChild(box);
        kite::EventLog::emit("box.close", {{"ui", box->uiName()}});
    }
    if (layer->numChildren() == 0) {
        if (auto current = game->currUI()) current->resume();
    } else if (auto top = std::dynamic_pointer_cast<UI>(layer->getChildAt(layer->numChildren() - 1))) {
        top->resume();
    }
    kite::Runtime::instance().reclaimMemory(true);
}

namespace {

// The top box, else the current screen: the one that takes the keys.
std::shared_ptr<UI> keyTarget() {
    auto game = state().game.lock();
    std::shared_ptr<UI> target;
    if (game && game->box()->numChildren() > 0)
        target = std::dynamic_pointer_cast<UI>(game->box()->getChildAt(game->box()->numChildren() - 1));
    if (!target && game) target = game->currUI();
    return target;
}

// Keys whose hook must run once per press: a repeat of a held OK, Home, Menu or Back is dropped.
bool pressOnly(int code) {
    return code == kite::KeyCode::ENTER || code == kite::KeyCode::HOME || code == kite::KeyCode::MENU ||
           code == kite::KeyCode::BACK;
}

} // namespace

void UIDirector::cancelMenuHold() {
    auto& s = state();
    if (!s.menuHoldTimer) return;
    kite::EventLoop::main().clearTimeout(s.menuHoldTimer);
    s.menuHoldTimer = 0;
}

void UIDirector::onTVReleaseKey(int keyCode) {
    if (keyCode != kite::KeyCode::MENU) return;
    auto& s = state();
    // Let go before the hold fired: the press was a plain Menu. After the hold (or with no press
    // accepted) a let-go does nothing.
    if (!s.menuHoldTimer) return;
    cancelMenuHold();
    std::shared_ptr<UI> target = keyTarget();
    kite::EventLog::emit("key.hook", {{"code", keyCode},
                                      {"hook", target ? "onTVMenu" : nullptr},
                                      {"ui", target ? nlohmann::json(target->uiName()) : nlohmann::json()}});
    if (target) target->onTVMenu();
}

void UIDirector::onTVPressKey(kite::KeyboardEvent& event) {
    auto& s = state();
    auto& loop = kite::EventLoop::main();
    if (event.isRepeat() && pressOnly(event.keyCode())) {
        if (event.keyCode() != kite::KeyCode::ENTER) {
            event.stopImmediatePropagation();
            event.preventDefault();
        }
        return;
    }
    if (s.multiplePressTimer) {
        // Within the guard the key is ignored altogether, not even prevented. A guard whose timer is
        // overdue only because the loop was busy (a long frame) no longer holds.
        if (loop.now() - s.lastKeyAt < KEY_GUARD_MS) {
            kite::EventLog::emit("key.ignored", {{"code", event.keyCode()}});
            return;
        }
        loop.clearTimeout(s.multiplePressTimer);
    }
    s.lastKeyAt = loop.now();
    s.multiplePressTimer = loop.setTimeout(KEY_GUARD_MS, [] { state().multiplePressTimer = 0; });

    std::shared_ptr<UI> target = keyTarget();
    if (!target) {
        kite::EventLog::emit("key.hook", {{"code", event.keyCode()}, {"hook", nullptr}, {"ui", nullptr}});
        return;
    }
    const char* hook = hookName(event.keyCode());
    // Menu's hook runs when it is let go, and is reported then.
    if (event.keyCode() != kite::KeyCode::MENU)
        kite::EventLog::emit("key.hook", {{"code", event.keyCode()}, {"hook", hook}, {"ui", target->uiName()}});

    switch (event.keyCode()) {
    case kite::KeyCode::LEFT:
        target->onTVLeft();
        break;
    case kite::KeyCode::UP:
        target->onTVUp();
        break;
    case kite::KeyCode::RIGHT:
        target->onTVRight();
        break;
    case kite::KeyCode::DOWN:
        target->onTVDown();
        break;
    case kite::KeyCode::ENTER:
        target->onTVEnter();
        break;
    case kite::KeyCode::HOME:
        event.stopImmediatePropagation();
        event.preventDefault();
        target->onTVHome();
        break;
    case kite::KeyCode::MENU:
        event.stopImmediatePropagation();
        event.preventDefault();
        // Menu acts when it is let go: before MENU_HOLD_MS its hook runs then (onTVReleaseKey); held on,
        // the hold hook of whoever takes the keys by then runs instead, and the let-go does nothing.
        cancelMenuHold();
        s.menuHoldTimer = loop.setTimeout(MENU_HOLD_MS, [] {
            state().menuHoldTimer = 0;
            if (auto held = keyTarget()) {
                kite::EventLog::emit("key.hold", {{"code", kite::KeyCode::MENU}, {"ui", held->uiName()}});
                held->onTVMenuHold();
            }
        });
        break;
    case kite::KeyCode::BACK:
        event.stopImmediatePropagation();
        event.preventDefault();
        target->onTVBack();
        break;
    default:
        target->onTVOther(event);
        break;
    }
}

std::shared_ptr<Game> UIDirector::game() {
    return state().game.lock();
}
void UIDirector::setGame(const std::shared_ptr<Game>& game) {
    state().game = game;
}
const std::string& UIDirector::platform() {
    return state().platform;
}
const std::string& UIDirector::aspect() {
    return state().aspect;
}
int UIDirector::width() {
    return state().width;
}
int UIDirector::height() {
    return state().height;
}
bool UIDirector::active() {
    return state().active;
}
bool UIDirector::keyGuard() {
    return state().multiplePressTimer != 0;
}

void UIDirector::reset() {
    detachKeys();
    auto& s = state();
    if (s.multiplePressTimer) kite::EventLoop::main().clearTimeout(s.multiplePressTimer);
    cancelMenuHold();
    s = DirectorState{};
}

} // namespace velmi
