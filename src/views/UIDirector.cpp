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
    std::map<std::type_index, std::shared_ptr<UI>> cacheUI;
    kite::ListenerId keyListener = 0;
    // Asset managers of loads under way; a screen or box owns its manager from its init on.
    std::vector<std::shared_ptr<kite::AssetManager>> loads;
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

} // namespace

UIDirector::UIDirector() { throw std::logic_error("this class can't not be instance"); }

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
}

void UIDirector::detachKeys() {
    auto& s = state();
    if (s.platform != "TV" || !s.keyListener) return;
    kite::Runtime::instance().removeKeyListener(s.keyListener);
    s.keyListener = 0;
}

std::shared_ptr<kite::AssetManager> UIDirector::newAssetManager() {
    kite::AssetManager::Options options;
    options.scaleFactor = 1;
    options.mipmaps = false;
    options.keepBitmaps = true;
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
        manager->loadQueue([weakUi, weakManager = std::weak_ptr<kite::AssetManager>(manager), complete](double ratio) {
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
            box->setVars(std::move(vars));
            if (game) game->showBox(box);
            kite::EventLog::emit("box.open", {{"ui", box->uiName()}, {"cached", true}});
            return box;
        }
    }
    auto box = className->make(std::move(vars));
    box->setIsBox(true);
    if (cache && !box->autoDispose()) s.cacheUI[className->type] = box;

    if (game) {
        auto layer = game->box();
        if (game->currUI() && layer->numChildren() == 0) game->currUI()->stop();
        if (layer->numChildren() > 0) {
            auto top = std::dynamic_pointer_cast<UI>(layer->getChildAt(layer->numChildren() - 1));
            if (top) {
                std::string topSwf;
                std::string newSwf;
                try {
                    topSwf = top->swfName();
                    newSwf = box->swfName();
                } catch (const std::logic_error&) {
                }
                if (!topSwf.empty() && topSwf == newSwf) {
                    if (s.cacheUI[className->type] == box) s.cacheUI.erase(className->type);
                    return top;
                }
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
    auto complete = [weakBox] {
        auto box = weakBox.lock();
        if (!box) return;
        if (auto g = state().game.lock()) g->showBox(box);
        kite::EventLog::emit("box.open", {{"ui", box->uiName()}, {"cached", false}});
    };
    std::vector<std::string> list = assets ? std::vector<std::string>{} : box->urls();
    if (!assets) {
        auto manager = newAssetManager();
        manager->enqueue(list);
        s.loads.push_back(manager);
        manager->loadQueue([weakBox, weakManager = std::weak_ptr<kite::AssetManager>(manager), complete](double ratio) {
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

void UIDirector::onTVPressKey(kite::KeyboardEvent& event) {
    auto& s = state();
    if (s.multiplePressTimer) return; // within the guard: ignored altogether, not even prevented
    s.multiplePressTimer = kite::EventLoop::main().setTimeout(KEY_GUARD_MS, [] { state().multiplePressTimer = 0; });

    auto game = s.game.lock();
    std::shared_ptr<UI> target;
    if (game && game->box()->numChildren() > 0)
        target = std::dynamic_pointer_cast<UI>(game->box()->getChildAt(game->box()->numChildren() - 1));
    if (!target && game) target = game->currUI();
    if (!target) return;

    switch (event.keyCode()) {
    case kite::KeyCode::LEFT: target->onTVLeft(); break;
    case kite::KeyCode::UP: target->onTVUp(); break;
    case kite::KeyCode::RIGHT: target->onTVRight(); break;
    case kite::KeyCode::DOWN: target->onTVDown(); break;
    case kite::KeyCode::ENTER: target->onTVEnter(); break;
    case kite::KeyCode::HOME:
        event.stopImmediatePropagation();
        event.preventDefault();
        target->onTVHome();
        break;
    case kite::KeyCode::MENU:
        event.stopImmediatePropagation();
        event.preventDefault();
        target->onTVMenu();
        break;
    case kite::KeyCode::BACK:
        event.stopImmediatePropagation();
        event.preventDefault();
        target->onTVBack();
        break;
    default: target->onTVOther(event); break;
    }
}

std::shared_ptr<Game> UIDirector::game() { return state().game.lock(); }
void UIDirector::setGame(const std::shared_ptr<Game>& game) { state().game = game; }
const std::string& UIDirector::platform() { return state().platform; }
const std::string& UIDirector::aspect() { return state().aspect; }
int UIDirector::width() { return state().width; }
int UIDirector::height() { return state().height; }
bool UIDirector::active() { return state().active; }
bool UIDirector::keyGuard() { return state().multiplePressTimer != 0; }

void UIDirector::reset() {
    detachKeys();
    auto& s = state();
    if (s.multiplePressTimer) kite::EventLoop::main().clearTimeout(s.multiplePressTimer);
    s = DirectorState{};
}

} // namespace velmi
