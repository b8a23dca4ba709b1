#include "views/UIDirector.h"

#include "platform/core/EventLog.h"
#include "platform/core/Trace.h"

#include <algorithm>
#include <stdexcept>

namespace velmi {

namespace {

// What init stores, for the whole run: the director is set up before its host exists.
struct DirectorSettings {
    std::string platform = "iOS";
    std::string aspect = "1920x1080";
    int width = 1920, height = 1080;
    bool active = true;
    kite::ListenerId keyListener = 0;
    kite::ListenerId keyUpListener = 0;
};

DirectorSettings& settings() {
    static DirectorSettings s;
    return s;
}

std::weak_ptr<DirectorHost>& hostRef() {
    static std::weak_ptr<DirectorHost> host;
    return host;
}

} // namespace

// What changes as screens and boxes come and go; its host owns it, so a new host starts afresh.
struct DirectorState {
    std::shared_ptr<UI> lockUI;
    kite::TimerId multiplePressTimer = 0;
    double lastKeyAt = 0; // loop time of the last accepted key
    std::map<std::type_index, std::shared_ptr<UI>> cacheUI;
    kite::TimerId menuHoldTimer = 0; // set while Menu is held, fires after MENU_HOLD_MS
    // Asset managers of loads under way; a screen or box owns its manager from its init on.
    std::vector<std::shared_ptr<kite::AssetManager>> loads;
    // Boxes between openBox and their showing: held here, since a box that is not cached has no other
    // owner until it is on the box layer.
    struct Request {
        std::shared_ptr<UI> box;
        std::weak_ptr<UI> asker;                // the screen or box that asked; unset when none was known
        std::weak_ptr<kite::AssetManager> load; // the box's package load while it is under way
    };
    std::vector<Request> opening;
};

DirectorHost::DirectorHost() : _director(std::make_unique<DirectorState>()) {}
DirectorHost::~DirectorHost() = default;

namespace {

// The host's state; before a host exists (and after it has gone) the director works on a state of its
// own, which no screen ever sees.
DirectorState& state() {
    if (auto host = hostRef().lock()) return host->directorState();
    static DirectorState unhosted;
    return unhosted;
}

std::shared_ptr<DirectorHost> host() {
    return hostRef().lock();
}

// Timers and load callbacks act only under the host they were set under (or, set before any host, while
// there is none): a callback of a host that has gone finds nothing of its own.
bool stillHosted(const std::weak_ptr<DirectorHost>& then) {
    auto now = host();
    const std::weak_ptr<DirectorHost> none;
    if (!then.owner_before(none) && !none.owner_before(then)) return !now;
    return now && now == then.lock();
}

// The top box, else the current screen: the one that takes the keys.
std::shared_ptr<UI> keyTarget() {
    auto h = host();
    if (!h) return nullptr;
    auto boxes = h->boxes();
    return boxes.empty() ? h->currentScreen() : boxes.back();
}

// Takes a finished load's manager out of the list of loads under way.
std::shared_ptr<kite::AssetManager> takeLoad(const std::weak_ptr<kite::AssetManager>& weak) {
    auto manager = weak.lock();
    // The local pointer keeps the manager alive past this erase, until the caller has passed it to
    // init. If it has expired, the result is null and nothing is erased.
    std::erase(state().loads, manager);
    return manager;
}

bool sameOwner(const std::weak_ptr<UI>& a, const std::weak_ptr<UI>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

// Whether `asker` is still on display: the current screen, an open box, or a box on its way.
bool onDisplay(const std::weak_ptr<UI>& asker) {
    const std::weak_ptr<UI> none;
    if (sameOwner(asker, none)) return true; // nobody known asked: nothing to outlive
    auto ui = asker.lock();
    if (!ui) return false;
    auto h = host();
    if (!h) return true;
    if (h->currentScreen() == ui) return true;
    for (const auto& box : h->boxes())
        if (box == ui) return true;
    for (const auto& request : state().opening)
        if (request.box == ui) return true;
    return false;
}

// Drops the requests `unwanted` picks: each load under way is cancelled and freed, each box disposed
// unshown (with its cache entry, which would later show a box that never initialised). Returns how many.
template <typename Pick> std::size_t dropWhere(Pick unwanted, const char* reason) {
    auto& s = state();
    std::vector<DirectorState::Request> dropped;
    for (auto it = s.opening.begin(); it != s.opening.end();) {
        if (unwanted(*it)) {
            dropped.push_back(std::move(*it));
            it = s.opening.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& request : dropped) {
        if (auto manager = request.load.lock()) {
            std::erase(s.loads, manager);
            manager->purge();
        }
        for (auto it = s.cacheUI.begin(); it != s.cacheUI.end();)
            it = it->second == request.box ? s.cacheUI.erase(it) : std::next(it);
        auto asker = request.asker.lock();
        kite::EventLog::emit("box.drop",
                             {{"ui", request.box->uiName()},
                              {"asker", asker ? nlohmann::json(asker->uiName()) : nlohmann::json()},
                              {"reason", reason}});
        request.box->dispose();
    }
    return dropped.size();
}

// Requests whose asker has left the display.
std::size_t dropOrphans() {
    return dropWhere([](const DirectorState::Request& r) { return !onDisplay(r.asker); }, "asker gone");
}

// The hook that a key code selects.
const char* hookName(int code) {
    // Serves the event report only. The switch in onTVPressKey makes the calls, so both must agree
    // on each code.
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
    detachKeys(); // listening again as the new platform says
    auto& s = settings();
    s.platform = platform;
    s.aspect = aspect;
    s.width = width;
    s.height = height;
    s.active = true;
    attachKeys();
}

void UIDirector::toggle(bool active) {
    settings().active = active;
    if (active)
        attachKeys();
    else
        detachKeys();
}

void UIDirector::attachKeys() {
    auto& s = settings();
    if (s.platform != "TV") return;
    auto& runtime = kite::Runtime::instance();
    if (s.keyListener && runtime.hasKeyListener(s.keyListener)) return;
    s.keyListener = runtime.addKeyListener([](kite::KeyboardEvent& e) { onTVPressKey(e); });
    s.keyUpListener = runtime.addKeyUpListener([](int code) { onTVReleaseKey(code); });
}

void UIDirector::detachKeys() {
    auto& s = settings();
    if (s.platform != "TV" || !s.keyListener) return;
    kite::Runtime::instance().removeKeyListener(s.keyListener);
    kite::Runtime::instance().removeKeyListener(s.keyUpListener);
    s.keyListener = 0;
    s.keyUpListener = 0;
    cancelMenuHold();
}

std::shared_ptr<kite::AssetManager> UIDirector::newAssetManager(bool releasable) {
    kite::AssetManager::Options options;
    options.picturesReleasable = releasable;
    options.scaleFactor = 1;
    options.mipmaps = false;
    options.verbose = kite::Runtime::instance().capabilities().isDebugger;
    return std::make_shared<kite::AssetManager>(options);
}

std::shared_ptr<UI> UIDirector::replaceUI(const std::optional<UIClass>& className, Vars vars,
                                          std::shared_ptr<kite::AssetManager> assets) {
    if (!className) return nullptr;
    auto& s = state();
    auto game = host();
    // A change is under way and its screen is being put on display: refuse this one.
    if (s.lockUI && game && game->currentScreen() == s.lockUI) return s.lockUI;

    auto ui = className->make(std::move(vars));
    s.lockUI = ui;
    kite::EventLog::emit("ui.replace", {{"ui", ui->uiName()}, {"assets", assets != nullptr}});
    // Whatever the screen being replaced, or a box over it, asked for is not wanted any more.
    dropWhere([](const DirectorState::Request&) { return true; }, "screen replaced");
    std::shared_ptr<UI> current = game ? game->currentScreen() : nullptr;
    if (current) current->stop();

    std::weak_ptr<UI> weakUi = ui;
    auto complete = [weakUi, then = hostRef()] {
        auto ui = weakUi.lock();
        if (!ui || !stillHosted(then)) return;
        // An old screen left on display under the overlay may have asked for boxes meanwhile.
        dropWhere([&ui](const DirectorState::Request& r) { return r.asker.lock() != ui; }, "screen replaced");
        if (auto h = host()) h->showScreen(ui);
        if (state().lockUI == ui) state().lockUI.reset();
    };

    std::vector<std::string> list = assets ? std::vector<std::string>{} : ui->urls();
    if (!assets && !list.empty()) {
        auto manager = newAssetManager();
        if (game) {
            game->showLoading(true);
            std::string name = current ? current->uiName() : "";
            if (name != "连环画" && name != "启动动画") game->clearScreens();
        }
        manager->enqueue(list);
        s.loads.push_back(manager);
        manager->loadQueue([weakUi, weakManager = std::weak_ptr<kite::AssetManager>(manager), complete,
                            then = hostRef()](double ratio) {
            if (!stillHosted(then)) return;
            if (auto h = host()) h->showPercent(ratio);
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
                                        std::shared_ptr<kite::AssetManager> assets, bool cache,
                                        const std::shared_ptr<UI>& asker) {
    if (!className) return nullptr;
    auto& s = state();
    auto game = host();
    std::weak_ptr<UI> askedBy = asker ? asker : keyTarget();
    if (cache) {
        auto cached = s.cacheUI.find(className->type);
        if (cached != s.cacheUI.end()) {
            auto box = cached->second;
            kite::EventLog::emit("box.request", {{"ui", box->uiName()}, {"cached", true}});
            box->setVars(std::move(vars));
            if (game) {
                // What the box covers stops as at its first opening (its music would play on under the
                // box, and closing would restart it).
                auto boxes = game->boxes();
                if (boxes.empty()) {
                    if (auto current = game->currentScreen()) current->stop();
                } else if (boxes.back() != box) {
                    boxes.back()->stop();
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
        auto boxes = game->boxes();
        if (game->currentScreen() && boxes.empty()) game->currentScreen()->stop();
        if (!boxes.empty()) {
            auto top = boxes.back();
            std::string topSwf = top->swfName();
            if (!topSwf.empty() && topSwf == box->swfName()) {
                // The new box is dropped unshown; a cache entry for it would later show a box that
                // never initialised, so it goes too.
                auto entry = s.cacheUI.find(className->type);
                if (entry != s.cacheUI.end() && entry->second == box) s.cacheUI.erase(entry);
                kite::EventLog::emit("box.refused", {{"ui", box->uiName()}, {"top", top->uiName()}});
                return top;
            }
            std::string name = box->uiName();
            for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
                if (*it != box && (*it)->uiName() == name) game->removeBox(*it);
            dropOrphans(); // what the removed boxes asked for
            boxes = game->boxes();
            if (!boxes.empty()) boxes.back()->stop();
        }
    }

    std::weak_ptr<UI> weakBox = box;
    s.opening.push_back({box, askedBy, {}});
    auto complete = [weakBox, then = hostRef()] {
        auto box = weakBox.lock();
        if (!box || !stillHosted(then)) return;
        // A dropped request no longer waits, and its box never shows.
        auto& opening = state().opening;
        auto request =
            std::find_if(opening.begin(), opening.end(), [&box](const auto& r) { return r.box == box; });
        if (request == opening.end()) return;
        opening.erase(request);
        if (auto h = host()) h->showBox(box);
        kite::EventLog::emit("box.open", {{"ui", box->uiName()}, {"cached", false}});
    };
    std::vector<std::string> list = assets ? std::vector<std::string>{} : box->urls();
    if (!assets) {
        auto manager = newAssetManager(true);
        manager->enqueue(list);
        s.loads.push_back(manager);
        s.opening.back().load = manager;
        manager->loadQueue([weakBox, weakManager = std::weak_ptr<kite::AssetManager>(manager), complete,
                            then = hostRef()](double ratio) {
            if (ratio != 1 || !stillHosted(then)) return;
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
    auto game = host();
    if (!game) return;
    if (!box) {
        game->removeBoxes();
        kite::EventLog::emit("box.close", {{"ui", nullptr}});
    } else if (const auto& boxes = game->boxes(); std::find(boxes.begin(), boxes.end(), box) != boxes.end()) {
        game->removeBox(box);
        kite::EventLog::emit("box.close", {{"ui", box->uiName()}});
    }
    dropOrphans(); // what the closed boxes asked for
    auto boxes = game->boxes();
    if (boxes.empty()) {
        if (auto current = game->currentScreen()) current->resume();
    } else {
        boxes.back()->resume();
    }
    kite::Runtime::instance().reclaimMemory(true);
}

void UIDirector::dropRequests(const std::shared_ptr<UI>& asker) {
    if (!asker) return;
    std::weak_ptr<UI> weak = asker;
    auto dropped =
        dropWhere([&weak](const DirectorState::Request& r) { return sameOwner(r.asker, weak); }, "withdrawn");
    auto game = host();
    if (!dropped || !game || !state().opening.empty()) return;
    // Nothing else is on its way: what the requests stopped is uncovered again.
    auto boxes = game->boxes();
    if (!boxes.empty())
        boxes.back()->resume();
    else if (auto current = game->currentScreen())
        current->resume();
}

std::size_t UIDirector::pendingBoxes() {
    return state().opening.size();
}

std::size_t UIDirector::loadsUnderWay() {
    return state().loads.size();
}

namespace {

// Keys whose hook must run once per press: a repeat of a held OK, Home, Menu or Back is dropped.
bool pressOnly(int code) {
    // Arrows are left out, so holding one keeps calling its hook, at the pace the key guard
    // allows.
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
    s.multiplePressTimer = loop.setTimeout(KEY_GUARD_MS, [then = hostRef()] {
        if (stillHosted(then)) state().multiplePressTimer = 0;
    });

    std::shared_ptr<UI> target = keyTarget();
    if (!target) {
        kite::EventLog::emit("key.hook", {{"code", event.keyCode()}, {"hook", nullptr}, {"ui", nullptr}});
        return;
    }
    const char* hook = hookName(event.keyCode());
    // Menu's hook runs when it is let go, and is reported then.
    if (event.keyCode() != kite::KeyCode::MENU)
        kite::EventLog::emit("key.hook",
                             {{"code", event.keyCode()}, {"hook", hook}, {"ui", target->uiName()}});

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
        s.menuHoldTimer = loop.setTimeout(MENU_HOLD_MS, [then = hostRef()] {
            if (!stillHosted(then)) return;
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

std::shared_ptr<DirectorHost> UIDirector::host() {
    return hostRef().lock();
}
void UIDirector::setHost(const std::shared_ptr<DirectorHost>& host) {
    hostRef() = host;
}
bool UIDirector::covered(const UI& ui) {
    auto h = host();
    return h && h->currentScreen().get() == &ui && !h->boxes().empty();
}
void UIDirector::applyInset() {
    if (auto h = host()) h->applyInset();
}
const std::string& UIDirector::platform() {
    return settings().platform;
}
const std::string& UIDirector::aspect() {
    return settings().aspect;
}
int UIDirector::width() {
    return settings().width;
}
int UIDirector::height() {
    return settings().height;
}
bool UIDirector::active() {
    return settings().active;
}
bool UIDirector::keyGuard() {
    return state().multiplePressTimer != 0;
}

} // namespace velmi
