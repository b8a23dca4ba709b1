// The main screen's menu. The card deck's operations are in MainUIDeck.cpp. Sections, in order:
//   start-up            bind, startup and its parts, the package's files, the version line
//   the menu            sequences and frame actions, decorations, page turns, items and their touches
//   the sound button    press, release and hold, the music switch
//   remote keys         the arrows, OK, Back, Menu and its hold, Home; the focus highlight
//   covering            stop and resume under a box, the parents' corner, the stars on the tiles

#include "views/MainUI.h"

#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"
#include "platform/display/Fonts.h"
#include "platform/display/Stage.h"
#include "utils/App.h"
#include "utils/AppData.h"
#include "utils/AppTrack.h"
#include "utils/GameScores.h"
#include "views/CardGloss.h"
#include "views/ExitUI.h"
#include "views/ParentUI.h"
#include "views/SlideManager.h"
#include "views/TVButtonEvent.h"
#include "views/UIDirector.h"

#include <cmath>
#include <string_view>

namespace velmi {

namespace {

const std::string SOUND_BG = "assets/sound/a_bg.mp3";
const std::string SOUND_ITEM = "assets/sound/a_item.mp3";
const std::string SOUND_BUTTON = "assets/sound/a_button.mp3";
const std::string SOUND_CLICK = "assets/sound/a_click.mp3";

constexpr int SOUND_OFF_FRAME = 14;
constexpr double FIRST_ENTRY_DELAY_MS = 100;

// What the menu does when its clip shows a frame.
enum class Action { Effect, Rest, RestWithoutFocus, Chain };
struct FrameAction {
    int frame;
    Action action;
    int stopFrame;    // Rest, RestWithoutFocus: the frame to stop on
    const char* next; // Chain: the sequence to start
};

// Every page's entry ends at rest with the focus shown, its centre exit at rest without it; a page
// that leaves to the left is followed by the next page's entry, one that leaves to the right by the
// previous page's return.
constexpr FrameAction FRAME_ACTIONS[] = {
    {2, Action::Effect, 0, nullptr},
    {32, Action::Rest, 33, nullptr},
    {41, Action::Chain, 0, "p2-comeIn"},
    {43, Action::Effect, 0, nullptr},
    {73, Action::Rest, 74, nullptr},
    {82, Action::RestWithoutFocus, 83, nullptr},
    {85, Action::Effect, 0, nullptr},
    {121, Action::Rest, 122, nullptr},
    {130, Action::RestWithoutFocus, 131, nullptr},
    {139, Action::Chain, 0, "p1-return"},
    {141, Action::Effect, 0, nullptr},
    {171, Action::Rest, 172, nullptr},
    {180, Action::Chain, 0, "p3-comeIn"},
    {182, Action::Effect, 0, nullptr},
    {218, Action::Rest, 219, nullptr},
    {227, Action::RestWithoutFocus, 228, nullptr},
    {236, Action::Chain, 0, "p2-return"},
    {238, Action::Effect, 0, nullptr},
    {268, Action::Rest, 269, nullptr},
    {277, Action::Chain, 0, "p4-comeIn"},
    {279, Action::Effect, 0, nullptr},
    {315, Action::Rest, 316, nullptr},
    {324, Action::RestWithoutFocus, 325, nullptr},
    {333, Action::Chain, 0, "p3-return"},
    {335, Action::Effect, 0, nullptr},
    {365, Action::Rest, 366, nullptr},
    {374, Action::Chain, 0, "p5-comeIn"},
    {376, Action::Effect, 0, nullptr},
    {407, Action::Rest, 408, nullptr},
    {416, Action::RestWithoutFocus, 417, nullptr},
    {425, Action::Chain, 0, "p4-return"},
    {427, Action::Effect, 0, nullptr},
    {452, Action::Rest, 453, nullptr},
};

const char* actionName(Action a) {
    switch (a) {
    case Action::Effect:
        return "effect";
    case Action::Rest:
        return "rest";
    case Action::RestWithoutFocus:
        return "restWithoutFocus";
    case Action::Chain:
        return "chain";
    }
    return "";
}

// The number after "mcItem" in an item's name, or 0.
int itemNumber(const std::string& name) {
    auto at = name.find("mcItem");
    if (at == std::string::npos) return 0;
    try {
        return std::stoi(name.substr(at + 6));
    } catch (const std::exception&) {
        return 0;
    }
}

bool soundOn() {
    return AppData::settings().get(AppData::BACKGROUND_MP3_KEY).asBool(false);
}

} // namespace

void MainUI::bind() {
    if (rootMc()) rootMc()->gotoAndStop(1);
    mcBg = getClip("mcBg");
    mcSd = getClip("mcSd");
    mcIcon = getClip("mcIcon");
    mcReturn = getClip("mcReturn");
    mcMenu = getClip("mcMenu");
    mcPlay = getClip("mcPlay");
    if (mcMenu) mcMenu->gotoAndStop(1);
}

MainUI::TouchListener MainUI::handler(void (MainUI::*method)(kite::TouchEvent&)) {
    return [weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self())),
            method](kite::TouchEvent& e) {
        if (auto ui = weak.lock()) (ui.get()->*method)(e);
    };
}

void MainUI::startup() {
    showQrcode();
    showVersionLine();
    startSoundButton();
    hideDeckButtons();
    startMenu();
    listenForItemsAndDecorations();
}

void MainUI::showQrcode() {
    // The QR picture, placed by its hidden anchor, when the server asked for it.
    if (mcIcon) mcIcon->setVisible(false);
    if (AppData::settings().get(AppData::QUILLAN_QRCODE_KEY).asInt(0) != 0 && mcIcon) {
        double w = mcIcon->width(), h = mcIcon->height();
        imgQrcode = loadIMG(appFile("assets/ui/qrcode.jpg"), w - 6, h - 6);
        imgQrcode->setX(mcIcon->x() - w / 2);
        imgQrcode->setY(mcIcon->y() - h / 2);
        addChild(imgQrcode);
    }
}

void MainUI::showVersionLine() {
    // The embedded font and the version line.
    kite::Fonts::registerFont("FontYaHei",
                              kite::Runtime::instance().installDir() / "assets/fonts/FontYaHei.ttf");
    fontName = kite::Fonts::lastRegistered();
    tfText = std::make_shared<kite::TextField>(350, 40, versionText(), fontName, 16, 0x8D3F18, true);
    tfText->setHAlign(kite::HAlign::Left);
    tfText->setVAlign(kite::VAlign::Center);
    tfText->setX(80);
    tfText->setY(UIDirector::height() - 40 - 3);
    tfText->setTouchable(false);
    addChild(tfText);
}

void MainUI::startSoundButton() {
    if (mcBg) mcBg->gotoAndStop(1);
    attachEvent(mcSd, handler(&MainUI::onMuteTouch));
    if (soundOn()) {
        playBackgroundMp3(SOUND_BG);
        if (mcSd) mcSd->gotoAndStop(1);
    } else if (mcSd) {
        mcSd->gotoAndStop(SOUND_OFF_FRAME);
    }
}

void MainUI::hideDeckButtons() {
    // The deck's return button waits hidden, and so does its game button.
    if (mcReturn) {
        mcReturn->setVisible(false);
        mcReturn->gotoAndStop(1);
        attachTouchEvent(mcReturn, handler(&MainUI::onReturn));
    }
    if (mcPlay) {
        mcPlay->setVisible(false);
        attachTouchEvent(mcPlay, handler(&MainUI::onPlayTouch));
        // Down on a card puts the focus glow on it; it is not on the menu's ring.
        if (!_playButton) _playButton = std::make_unique<TVButton>(mcPlay, handler(&MainUI::onPlayTouch));
    }
}

// The menu, its first entry and the swipes anywhere on the stage.
void MainUI::startMenu() {
    auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
    if (mcMenu) {
        mcMenu->setVisible(true);
        if (!_menuFrameId) {
            _menuFrameId = mcMenu->addEventListener(kite::EventType::FRAME, [weak](kite::Event&) {
                if (auto ui = weak.lock()) ui->onMenuFrame();
            });
        }
    }
    kite::EventLoop::main().setTimeout(FIRST_ENTRY_DELAY_MS, [weak] {
        if (auto ui = weak.lock()) ui->startSequence("p1-comeIn");
    });
    if (auto* st = stage()) {
        auto stagePtr = st->shared_from_this();
        attachSwipeEvent(stagePtr, [weak](kite::TouchEvent& e, int ox, int oy) {
            if (auto ui = weak.lock()) ui->onStageSwap(e, ox, oy);
        });
    }
}

void MainUI::listenForItemsAndDecorations() {
    // The items, in number order on the focus ring.
    for (int n = 1; n <= itemMax; ++n) {
        auto item = getClip("mcItem" + std::to_string(n), mcMenu);
        if (!item || item->hasEventListener(kite::EventType::TOUCH)) continue;
        attachEvent(item, handler(&MainUI::onMenuTouch));
        tvm().push(item, handler(&MainUI::onMenuTouch));
    }

    showTileStars();

    // The decorations.
    // A package without one of them still keeps mc1 to mc4 at their places in the list.
    arrMcItem.clear();
    for (int n = 1; n <= 4; ++n) {
        auto mc = getClip("mc" + std::to_string(n), mcBg);
        if (mc) {
            mc->gotoAndStop(1);
            if (!mc->hasEventListener(kite::EventType::TOUCH)) attachEvent(mc, handler(&MainUI::onMcTouch));
        }
        arrMcItem.push_back(mc);
    }
}

std::vector<std::string> MainUI::urls() const {
    return packageUrls(UIDirector::aspect());
}

std::vector<std::string> MainUI::packageUrls(const std::string& aspect) {
    return {appFile("assets/card.xml", aspect), appFile("assets/sound", aspect),
            appFile("assets/ui/{0}/main", aspect)};
}

std::string MainUI::versionText() const {
    const auto& sid = AppData::settings().get(AppData::QUILLAN_SID_KEY);
    std::string number = sid.isString() ? sid.asString() : std::string();
    return "版本：" + App::CHANNEL + " " + App::VERSION_NUMBER() + "   学号：" + number;
}

void MainUI::startSequence(const std::string& name) {
    if (!mcMenu) return;
    _returnToFirst = false; // a new sequence takes the place of a pending return to page 1
    kite::EventLog::emit("menu.sequence", {{"name", name}});
    mcMenu->gotoAndPlay(name);
}

void MainUI::onMenuFrame() {
    if (!mcMenu) return;
    int frame = mcMenu->currentFrame();
    for (const auto& fa : FRAME_ACTIONS) {
        if (fa.frame != frame) continue;
        kite::EventLog::emit("menu.action", {{"frame", frame}, {"action", actionName(fa.action)}});
        switch (fa.action) {
        case Action::Effect:
            playEffectIfSoundOn(SOUND_ITEM);
            break;
        case Action::Rest:
            mcMenu->gotoAndStop(fa.stopFrame);
            showTVButton();
            if (!_cardGloss) {
                // After this frame, while nothing waits for the loop.
                auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
                kite::EventLoop::main().post([weak] {
                    if (auto ui = weak.lock()) ui->readCardGloss();
                });
            }
            break;
        case Action::RestWithoutFocus:
            mcMenu->gotoAndStop(fa.stopFrame);
            break;
        case Action::Chain: {
            // Back from a far page: the page that left is followed by page 1's return.
            const bool toFirst = _returnToFirst && std::string_view(fa.next).ends_with("-return");
            startSequence(toFirst ? "p1-return" : fa.next);
            break;
        }
        }
        return;
    }
}

void MainUI::playEffectIfSoundOn(const std::string& url) {
    if (soundOn()) playEffect(url);
}

std::shared_ptr<kite::MovieClip> MainUI::decoration(int n) const {
    return n >= 1 && n <= int(arrMcItem.size()) ? arrMcItem[n - 1] : nullptr;
}

void MainUI::swapeMenu(int offsetX) {
    if (offsetX == -1) {
        playMc(decoration(2));
        if (currentPage <= 1) {
            currentPage = 1;
            return;
        }
        int from = currentPage--;
        startSequence("p" + std::to_string(from) + "-rightOut");
    } else if (offsetX == 1) {
        playMc(decoration(1));
        if (currentPage >= pageMax) {
            currentPage = pageMax;
            return;
        }
        int from = currentPage++;
        startSequence("p" + std::to_string(from) + "-leftOut");
    }
}

void MainUI::onStageSwap(kite::TouchEvent&, int offsetX, int) {
    if (slide) {
        if (offsetX != 0) moveDeck(offsetX);
        return;
    }
    const int before = currentPage;
    swapeMenu(offsetX);
    // The focus goes with the page, to its first item, so that OK and Back act on what is on screen.
    if (currentPage != before) tvm().setIndex((currentPage - 1) * 3);
}

void MainUI::playItem(const std::shared_ptr<kite::MovieClip>& item) {
    if (!item) return;
    std::weak_ptr<kite::MovieClip> weakItem = item;
    playMc(item, [weakItem] {
        if (auto i = weakItem.lock()) i->gotoAndStop(1);
    });
}

void MainUI::onMenuTouch(kite::TouchEvent& event) {
    auto item = std::dynamic_pointer_cast<kite::MovieClip>(event.currentTarget());
    if (!item) return;
    if (event.getTouch(this, kite::TouchPhase::Began) || event.getTouch(this, kite::TouchPhase::Hover))
        playItem(item);
    if (const kite::Touch* began = event.getTouch(this, kite::TouchPhase::Began)) {
        touchMenuX = began->globalX;
        _touchMenuY = began->globalY;
    }
    if (event.getTouch(this, kite::TouchPhase::Cancelled)) {
        touchMenuX = 0; // taken away, not released: opens nothing
        _touchMenuY = 0;
    }
    if (const kite::Touch* ended = event.getTouch(this, kite::TouchPhase::Ended)) {
        double dx = std::abs(ended->globalX - touchMenuX);
        double dy = std::abs(ended->globalY - _touchMenuY);
        touchMenuX = 0;
        _touchMenuY = 0;
        // A touch that travels far enough to be a swipe of the stage turns the page and opens nothing.
        if (dx < TOUCH_ABS_XY && std::sqrt(dx * dx + dy * dy) < UI::TOUCH_ABS_XY)
            playMenu(itemNumber(item->name()));
    }
}

void MainUI::playMenu(int chosen) {
    startSequence("p" + std::to_string(currentPage) + "-centerOut");
    if (!sAssets) {
        typeId = chosen;
        loadCards();
    }
}

void MainUI::onMcTouch(kite::TouchEvent& event) {
    auto mc = std::dynamic_pointer_cast<kite::MovieClip>(event.currentTarget());
    if (!mc || !event.getTouch(this, kite::TouchPhase::Began)) return;
    playMc(mc);
    playEffect(SOUND_BUTTON);
}

void MainUI::onMuteTouch(kite::TouchEvent& event) {
    if (!mcSd) return;
    const bool ended = event.getTouch(this, kite::TouchPhase::Ended) != nullptr;
    // The remote's Menu (a click made when the key is let go) switches at once.
    if (dynamic_cast<TVButtonEvent*>(&event)) {
        if (ended) toggleSound();
        return;
    }
    // A real press acts when it is let go: before LONG_PRESS_MS it switches the music, held that long
    // it opens the parents' corner and the switch stays as it was. A touch taken away (the window lost
    // the focus) does neither.
    auto& loop = kite::EventLoop::main();
    if (event.getTouch(this, kite::TouchPhase::Began)) {
        if (_soundPressTimer) loop.clearTimeout(_soundPressTimer);
        auto weakUi = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
        _soundPressTimer = loop.setTimeout(LONG_PRESS_MS, [weakUi] {
            auto ui = weakUi.lock();
            if (!ui) return;
            ui->_soundPressTimer = 0;
            ui->onTVMenuHold();
        });
        return;
    }
    if (!_soundPressTimer) return; // held to the corner, or a let-go without its press
    if (ended || event.getTouch(this, kite::TouchPhase::Cancelled)) {
        loop.clearTimeout(_soundPressTimer);
        _soundPressTimer = 0;
        if (ended) toggleSound();
    }
}

void MainUI::toggleSound() {
    if (!mcSd) return;
    playEffect(SOUND_CLICK);
    auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
    bool on;
    if (mcSd->currentFrame() < SOUND_OFF_FRAME) {
        on = false;
        AppTrack::trackEvent("点击按扭", "停止背景音乐");
        playMcToFrame(
            mcSd,
            [weak] {
                if (auto ui = weak.lock()) ui->pauseBackgroundMp3();
            },
            1, SOUND_OFF_FRAME);
    } else {
        on = true;
        AppTrack::trackEvent("点击按扭", "开启背景音乐");
        playMcToFrame(
            mcSd,
            [weak] {
                auto ui = weak.lock();
                if (!ui) return;
                if (ui->mcSd) ui->mcSd->gotoAndStop(1);
                // Under a box the music waits for resume().
                if (!ui->_stopped) ui->playBackgroundMp3(SOUND_BG);
            },
            SOUND_OFF_FRAME + 1, mcSd->totalFrames());
    }
    AppData::settings().set(AppData::BACKGROUND_MP3_KEY, on);
    AppData::save();
    refreshDeckOptions();
}

void MainUI::onTVLeft() {
    if (slide) {
        focusPlayButton(false);
        moveDeck(-1);
        return;
    }
    auto focused = tvm().current();
    int n = focused ? itemNumber(focused->name()) : 0;
    if (n != 0 && n != 1 && n % 3 == 1) swapeMenu(-1);
    tvm().prev();
    announceFocus();
    playMc(decoration(2));
}

void MainUI::onTVRight() {
    if (slide) {
        focusPlayButton(false);
        moveDeck(1);
        return;
    }
    auto focused = tvm().current();
    int n = focused ? itemNumber(focused->name()) : 0;
    if (n != 0 && n % 3 == 0) swapeMenu(1);
    tvm().next();
    announceFocus();
    playMc(decoration(1));
}

void MainUI::announceFocus() {
    // One category name at a time: quick presses would otherwise stack names of 2 to 3 s each.
    if (auto previous = _announcement.lock(); previous && previous->running()) previous->stop();
    _announcement = playEffect("assets/sound/c" + std::to_string(tvm().index() + 1) + ".mp3");
}

void MainUI::onTVUp() {
    if (slide && _playFocused)
        focusPlayButton(false);
    else
        onTVLeft();
}

void MainUI::onTVDown() {
    if (slide)
        focusPlayButton(true);
    else
        onTVRight();
}

void MainUI::onTVEnter() {
    if (slide && _playFocused)
        openGame();
    else if (slide)
        playCardMp3();
    else
        tvm().click();
}

void MainUI::onTVBack() {
    if (slide && _playFocused) {
        focusPlayButton(false);
        return;
    }
    if (slide) {
        auto event = TVButtonEvent::createEvent(mcReturn, true, true, true, false);
        onReturn(*event);
        return;
    }
    if (tvm().index() == 0) {
        UIDirector::openBox(UIClass::of<ExitUI>(), {}, nullptr, true, self());
        return;
    }
    tvm().setIndex(0);
    if (currentPage <= 2) {
        currentPage = 2;
        swapeMenu(-1);
        return;
    }
    // From a farther page, that page leaves (not page 2) and page 1 comes back.
    playMc(decoration(2));
    const int shown = currentPage;
    currentPage = 1;
    startSequence("p" + std::to_string(shown) + "-rightOut");
    _returnToFirst = true;
}

void MainUI::showTVButton() {
    if (tfText) tfText->setText(versionText());
    // Under a box only the box shows a highlight; the menu's comes back when the box closes.
    if (coveredByBox()) return;
    UI::showTVButton();
}

bool MainUI::coveredByBox() const {
    return UIDirector::covered(*this);
}

void MainUI::stop() {
    _stopped = true;
    // The voice is the deck's alone. A word of a deck closed since plays out, but a box that covers the
    // screen now stops it: paused, it would start again, when the box closes, from a freed recording.
    if (auto voice = mp3Manager().voice(); voice && (!sAssets || voice->asset() != sAssets))
        mp3Manager().stop();
    UI::stop();
    if (!slide && !sAssets) tvm().hide();
}

void MainUI::resume() {
    _stopped = false;
    UI::resume();
    // Music switched on just before a box covered the screen starts now (its button's animation ended
    // while the screen was stopped).
    if (soundOn() && mcSd && mcSd->currentFrame() < SOUND_OFF_FRAME) playBackgroundMp3(SOUND_BG);
    refreshDeckOptions();
    showTileStars();
    if (!slide && !sAssets && !coveredByBox()) UI::showTVButton();
}

void MainUI::onTVMenu() {
    auto event = TVButtonEvent::createEvent(mcSd, true, false, true, false);
    onMuteTouch(*event);
}

void MainUI::onTVMenuHold() {
    openParentCorner();
}

void MainUI::openParentCorner() {
    silenceDeck();
    AppTrack::trackEvent("点击按扭", "家长设置");
    UIDirector::openBox(UIClass::of<ParentUI>(), {}, nullptr, false, self());
}

void MainUI::showTileStars() {
    if (!mcMenu || !bundle()) return;
    for (int n = 1; n <= itemMax; ++n) {
        auto item = getClip("mcItem" + std::to_string(n), mcMenu);
        if (!item) continue;
        if (auto old = item->getChildByName("stars")) item->removeChild(old.get());
        int stars = GameScores::best(n);
        if (stars <= 0) continue;
        auto row = std::make_shared<kite::Container>();
        row->setName("stars");
        row->setTouchable(false);
        double gap = 0;
        for (int k = 1; k <= GameScores::MAX_STARS; ++k) {
            auto star = bundle()->createMovieClip("TileStar");
            if (!star) break;
            star->gotoAndStop(k <= stars ? 2 : 1);
            if (gap == 0) gap = star->width() * 1.05;
            star->setX((k - 3) * gap);
            row->addChild(star);
        }
        // Along the top edge of the tile, clear of its picture and names.
        row->setY(-item->height() / 2 + gap * 0.15);
        item->addChild(row);
    }
}

void MainUI::onTVHome() {
    exit();
}

} // namespace velmi
