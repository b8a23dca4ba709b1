/*
 * Keeps a stack of three containers in step as screens, boxes and overlays come and go. The
 * loading and waiting overlays share the top container, so showing one takes the other off, and a
 * new screen or box clears both. Until start() has built the overlays, asking for one only makes
 * an empty layer visible.
 */
#include "Game.h"

#include "utils/ParentSettings.h"

#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "views/UIDirector.h"

namespace velmi {

Game::Game()
    : _main(std::make_shared<kite::Container>()), _box(std::make_shared<kite::Container>()),
      _tip(std::make_shared<kite::Container>()) {
    _main->setName("main");
    _box->setName("box");
    _tip->setName("tip");
    addChild(_main);
    addChild(_box);
    addChild(_tip);
}

// A missing class, or a loading class that does not make a ProgressUI, leaves that overlay null,
// which the later calls allow for.
void Game::start(const std::optional<UIClass>& loadingClass, const std::optional<UIClass>& waitingClass) {
    if (loadingClass) {
        _loading = std::dynamic_pointer_cast<ProgressUI>(loadingClass->make({}));
        if (_loading) _loading->init();
    }
    if (waitingClass) {
        _waiting = waitingClass->make({});
        if (_waiting) _waiting->init();
    }
    // shared_from_this() needs a shared_ptr that already owns this object, so this cannot move
    // into the constructor.
    UIDirector::setHost(std::static_pointer_cast<Game>(shared_from_this()));
    applyInset();
}

void Game::applyInset() {
    double scale = ParentSettings::stagePercent() / 100.0;
    setScale(scale);
    // Half of the freed width goes on each side: at 90 % of a 1920 wide stage, x is 1920 * 0.1 / 2
    // = 96.
    setX(UIDirector::width() * (1 - scale) / 2);
    setY(UIDirector::height() * (1 - scale) / 2);
    kite::EventLog::emit("stage.inset", {{"percent", ParentSettings::stagePercent()}});
}

void Game::showUI(const std::shared_ptr<UI>& ui) {
    // Asking for the current screen again changes nothing, so open boxes and the overlay stay.
    if (!ui || ui == _currUI) return;
    kite::EventLog::emit("screen.show", {{"ui", ui->uiName()}});
    _currUI = ui;
    _main->removeChildren();
    _main->addChild(ui);
    _tip->removeChildren();
    _box->removeChildren();
    _tip->setVisible(false);
    _box->setVisible(false);
    kite::Runtime::instance().reclaimMemory(false);
}

void Game::showBox(const std::shared_ptr<UI>& vi) {
    if (!vi || vi == _currUI) return;
    _box->addChild(vi);
    _box->setVisible(true);
    _tip->removeChildren();
    _tip->setVisible(false);
    kite::Runtime::instance().reclaimMemory(false);
}

void Game::clearScreens() {
    _box->removeChildren();
    _main->removeChildren();
}

std::vector<std::shared_ptr<UI>> Game::boxes() const {
    // Lowest box first, in a list of its own, so a caller can remove boxes while walking it.
    std::vector<std::shared_ptr<UI>> out;
    for (int i = 0; i < _box->numChildren(); ++i)
        if (auto box = std::dynamic_pointer_cast<UI>(_box->getChildAt(i))) out.push_back(box);
    return out;
}

void Game::removeBox(const std::shared_ptr<UI>& box) {
    if (box && _box->getChildIndex(box.get()) >= 0) _box->removeChild(box);
}

void Game::removeBoxes() {
    _box->setVisible(false);
    _box->removeChildren();
}

void Game::showLoading(bool visible) {
    kite::EventLog::emit("overlay",
                         {{"ui", _loading ? _loading->uiName() : std::string()}, {"visible", visible}});
    _tip->removeChildren();
    if (visible && _loading) {
        _tip->addChild(_loading);
        showPercent(0); // only takes effect when the tip layer was already visible
    }
    _tip->setVisible(visible);
}

// Hiding empties the shared layer, so it takes down a loading overlay too.
void Game::showWaiting(bool visible) {
    kite::EventLog::emit("overlay",
                         {{"ui", _waiting ? _waiting->uiName() : std::string()}, {"visible", visible}});
    _tip->removeChildren();
    if (visible && _waiting) _tip->addChild(_waiting);
    _tip->setVisible(visible);
}

void Game::showPercent(double value) {
    // A value that arrives too early is dropped, not kept for later.
    if (_tip->visible() && _loading && _loading->isInit()) _loading->setRatio(value);
}

void Game::stop() {
    if (_currUI) _currUI->stop();
}

void Game::resume() {
    if (_currUI) _currUI->resume();
}

} // namespace velmi
