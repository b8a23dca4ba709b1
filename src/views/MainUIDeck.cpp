// The main screen's card deck. Sections, in order:
//   loading          loadCards and its progress, the way back to the menu when a category cannot open
//   the carousel     showCards, building, laying out and releasing cards, moves, the pictures kept decoded
//   pronunciation    once a move comes to rest, silence under a box, the English that follows
//   the game         the play button's focus, opening the game
//   taps and Back    the picture, the words, the return button

#include "views/MainUI.h"

#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "platform/display/Image.h"
#include "platform/display/Tween.h"
#include "utils/App.h"
#include "utils/AppData.h"
#include "utils/AppTrack.h"
#include "utils/ParentSettings.h"
#include "views/CardCatalogue.h"
#include "views/GameUI.h"
#include "views/SlideManager.h"
#include "views/UIDirector.h"

#include <pugixml.hpp>

#include <algorithm>

namespace velmi {

namespace {

// Where a card's parts lie around its origin, by stage aspect.
struct CardLayout {
    double pictureX, pictureY, pictureSize;
    double textWidth, textHeight, textX, cnY, enY;
};
constexpr CardLayout LAYOUT_1920X1080{-340, -447, 654, 655, 115, -324, 205, 298};
constexpr CardLayout LAYOUT_2048X1536{-386, -520, 750, 770, 120, -399, 230, 345};
constexpr std::uint32_t CARD_TEXT_COLOR = 0xFF6600;
constexpr double CN_SIZE = 90;
constexpr double EN_SIZE = 60;
// With the pinyin line the three lines share the words' space: smaller words, the pinyin between.
constexpr double CN_SIZE_WITH_PINYIN = 76;
constexpr double EN_SIZE_WITH_PINYIN = 50;
constexpr double PINYIN_SIZE = 40;
constexpr double CN_LIFT_WITH_PINYIN = 22; // the Chinese line moves up this much
constexpr double EN_DROP_WITH_PINYIN = 34; // and the English one down
constexpr double FIRST_CARD_SECONDS = 2;
constexpr double MOVE_SECONDS = 0.8;
constexpr double SIDE_OFFSET = 4000;
constexpr int PRONUNCIATION_GAP_MS = 200;
// Leeway for the tweens' frame steps when a move's end is compared with the loop's time.
constexpr double REST_SLACK_MS = 20;
// Cards on each side of the current one whose pictures are held decoded.
constexpr int PICTURE_WINDOW = 2;

const CardLayout& layout() {
    return App::ASPECT() == App::ASPECT_1920X1080 ? LAYOUT_1920X1080 : LAYOUT_2048X1536;
}

bool soundOn() {
    return AppData::settings().get(AppData::BACKGROUND_MP3_KEY).asBool(false);
}

std::shared_ptr<kite::Image> pictureOf(const std::shared_ptr<kite::Texture>& texture, const CardLayout& l,
                                       const std::string& name) {
    auto image = std::make_shared<kite::Image>(texture);
    image->setName(name);
    image->setX(l.pictureX);
    image->setY(l.pictureY);
    image->setWidth(l.pictureSize);
    image->setHeight(l.pictureSize);
    return image;
}

} // namespace

void MainUI::loadCards() {
    if (sAssets) return;
    AppTrack::trackEvent("加载卡片", "开始" + std::to_string(typeId));
    auto card = asset() ? asset()->getXml("card") : nullptr;
    if (!card) {
        // The centre exit has begun: bring the menu back at rest with the focus, as for a category that
        // cannot be shown. A later choice tries again.
        kite::trace("the card catalogue is not loaded: category", typeId, "cannot open");
        kite::EventLog::emit("deck.fail", {{"type", typeId}, {"reason", "no catalogue"}});
        returnToMenu();
        return;
    }
    std::vector<std::string> files;
    for (const auto& item : CardCatalogue::cardsOf(*card, typeId)) {
        std::string id = item.attribute("Id").value();
        std::string folder = std::to_string(typeId) + "/";
        files.push_back(appFile("assets/jpg/" + folder + id + ".jpg"));
        files.push_back(appFile("assets/mp3/" + folder + id + "_cn.mp3"));
        files.push_back(appFile("assets/mp3/" + folder + id + "_en.mp3"));
    }
    sAssetsFlag = false;
    // Held here too: a load that ends at once (nothing to queue) drops the deck's manager in its report.
    // Pictures stay compressed but for those around the current card (a category may hold 99).
    kite::AssetManager::Options options;
    options.picturesOnDemand = true;
    auto load = std::make_shared<kite::AssetManager>(options);
    sAssets = load;
    load->enqueue(files);
    keepPictureWindow(); // cards 1 to 3 decode as they arrive
    kite::EventLog::emit("deck.load", {{"type", typeId}, {"files", files.size()}});
    auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
    load->loadQueue([weak](double ratio) {
        if (auto ui = weak.lock()) ui->onLoadCardsProgress(ratio);
    });
}

void MainUI::onLoadCardsProgress(double ratio) {
    if (!sAssets) return;
    if (!sAssetsFlag) {
        bool complete = true;
        for (int k = 1; k <= 3 && complete; ++k) {
            std::string id = std::to_string(typeId * 100 + k);
            complete =
                sAssets->getTexture(id) && sAssets->getSound(id + "_cn") && sAssets->getSound(id + "_en");
        }
        if (complete) {
            sAssetsFlag = true;
            showCards();
        }
    }
    // Cards built before their picture arrived get it now.
    for (auto it = _waitingPictures.begin(); it != _waitingPictures.end();) {
        auto holder = it->second.lock();
        auto texture = holder ? sAssets->getTexture(std::to_string(it->first)) : nullptr;
        if (!holder) {
            it = _waitingPictures.erase(it);
        } else if (texture) {
            holder->addChild(pictureOf(texture, layout(), std::to_string(it->first)));
            it = _waitingPictures.erase(it);
        } else {
            ++it;
        }
    }
    if (ratio != 1) return;
    if (!sAssetsFlag) {
        // The first three cards could not all be loaded: give the menu back rather than stay stuck.
        kite::trace("category", typeId, "cannot be shown: its first three cards are not all in the package");
        kite::EventLog::emit("deck.fail", {{"type", typeId}});
        sAssets->dispose();
        sAssets->purge();
        sAssets.reset();
        _waitingPictures.clear();
        returnToMenu();
        kite::Runtime::instance().reclaimMemory(true);
        return;
    }
    AppTrack::trackEvent("加载卡片", "完成" + std::to_string(typeId));
    kite::Runtime::instance().reclaimMemory(true);
}

void MainUI::playBackgroundLook(int begin, int end) {
    // The latest change of look wins: one still under way (a deck closed or reopened quickly) is cut.
    if (!mcBg) return;
    cancelPlayToFrame(mcBg.get());
    playMcToFrame(mcBg, nullptr, begin, end);
}

void MainUI::returnToMenu() {
    if (!mcMenu) return;
    mcMenu->setVisible(true);
    startSequence("p" + std::to_string(currentPage) + "-return");
}

void MainUI::showCards() {
    auto card = asset() ? asset()->getXml("card") : nullptr;
    maxNum = card ? int(CardCatalogue::cardsOf(*card, typeId).size()) : 0;
    if (mcReturn) mcReturn->setVisible(true);
    if (mcPlay) mcPlay->setVisible(true);
    if (mcIcon) mcIcon->setVisible(false);
    if (mcMenu) mcMenu->setVisible(false);
    if (imgQrcode) imgQrcode->setVisible(false);

    double w = UIDirector::width(), h = UIDirector::height();
    auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
    SlideManager::Action action;
    if (ParentSettings::autoPronounce(soundOn())) {
        action = [weak] {
            if (auto ui = weak.lock()) ui->onDeckRest();
        };
    }
    Vars options{{"xs", {w / 2 - SIDE_OFFSET, w / 2, w / 2 + SIDE_OFFSET}},
                 {"ys", {h / 2, h / 2, h / 2}},
                 {"ss", {0.4, 1, 0.4}},
                 {"lx", w / 2 - SIDE_OFFSET},
                 {"ly", h / 2},
                 {"rx", w / 2 + SIDE_OFFSET},
                 {"ry", h / 2},
                 {"index", 1},
                 {"max", maxNum},
                 {"duration", MOVE_SECONDS},
                 {"create",
                  [weak](int index) -> std::shared_ptr<kite::DisplayObject> {
                      auto ui = weak.lock();
                      return ui ? ui->createCard(index) : nullptr;
                  }},
                 {"destroy", [weak](const std::shared_ptr<kite::DisplayObject>& content) {
                      if (auto ui = weak.lock()) ui->destoryCard(content);
                  }}};
    options.set("action", action ? Vars::Value(action) : Vars::Value(nullptr));
    slide = std::make_shared<SlideManager>(options);
    addChild(slide);
    slide->setX(0);
    slide->setY(0);
    slide->setAlpha(1);
    slide->setScale(1);
    slide->init();

    if (!slide->images().empty()) {
        auto first = slide->images().front().content;
        first->setX(w / 2);
        first->setY(h / 2);
        first->setScale(0);
        first->setAlpha(1);
        kite::TweenProps grow;
        grow.scaleX = 1;
        grow.scaleY = 1;
        grow.alpha = 1;
        _restAt = kite::EventLoop::main().now() + FIRST_CARD_SECONDS * 1000;
        kite::Tweens::to(first, FIRST_CARD_SECONDS, grow, kite::Easing::EaseOutBack, [action] {
            if (action) action();
        });
    }
    keepPictureWindow();
    playBackgroundLook(1, 10);
    AppTrack::onMissionBegin("分类:" + std::to_string(typeId));
    kite::EventLog::emit("deck.shown", {{"type", typeId}, {"max", maxNum}});
}

std::shared_ptr<kite::DisplayObject> MainUI::createCard(int index) {
    int id = typeId * 100 + index;
    std::string name = std::to_string(id);
    const CardLayout& l = layout();
    std::shared_ptr<kite::Container> content = bundle() ? bundle()->createMovieClip("CardBg") : nullptr;
    if (!content) content = std::make_shared<kite::Container>();
    auto overlay = bundle() ? bundle()->createMovieClip("CardShade") : nullptr;

    auto texture = sAssets ? sAssets->getTexture(name) : nullptr;
    if (texture) {
        content->addChild(pictureOf(texture, l, name));
    } else {
        // The user moved ahead of the load: the frame and words show now, the picture when it arrives.
        auto holder = std::make_shared<kite::Container>();
        holder->setName("picture");
        content->addChild(holder);
        _waitingPictures[id] = holder;
    }
    if (overlay) {
        overlay->setX(0);
        overlay->setY(0);
        overlay->setName("card");
        content->addChild(overlay);
    }

    std::string cn, en;
    if (auto card = asset() ? asset()->getXml("card") : nullptr) {
        pugi::xml_node item = CardCatalogue::cardById(*card, id);
        cn = item.attribute("CN").value();
        en = item.attribute("EN").value();
    }
    auto makeText = [&](const std::string& text, double size, double y, const char* fieldName) {
        auto tf = std::make_shared<kite::TextField>(l.textWidth, l.textHeight, text, fontName, size,
                                                    CARD_TEXT_COLOR, false);
        tf->setHAlign(kite::HAlign::Center);
        tf->setVAlign(kite::VAlign::Center);
        tf->setX(l.textX);
        tf->setY(y);
        tf->setName(fieldName);
        content->addChild(tf);
        return tf;
    };
    auto txtCn = makeText(cn, CN_SIZE, l.cnY, "txtCn");
    auto txtEn = makeText(en, EN_SIZE, l.enY, "txtEn");
    layoutCardWords(*content, id);

    auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
    auto tap = [weak](void (MainUI::*handler)(kite::TouchEvent&)) {
        return [weak, handler](kite::TouchEvent& e) {
            if (auto ui = weak.lock()) (ui.get()->*handler)(e);
        };
    };
    if (overlay) attachTouchEvent(overlay, tap(&MainUI::onClickImage));
    attachTouchEvent(txtCn, tap(&MainUI::onClickTxtCn));
    attachTouchEvent(txtEn, tap(&MainUI::onClickTxtEn));
    _cardIndex[content.get()] = index;
    kite::EventLog::emit("card.create", {{"index", index}, {"picture", texture != nullptr}});
    return content;
}

void MainUI::layoutCardWords(kite::Container& content, int id) {
    const CardLayout& l = layout();
    bool pinyin = ParentSettings::showPinyin();
    // The pinyin line is made the first time it shows, above the words.
    if (pinyin && !content.getChildByName("txtPy")) {
        std::string py;
        if (auto card = asset() ? asset()->getXml("card") : nullptr)
            py = CardCatalogue::cardById(*card, id).attribute("PY").value();
        auto tf = std::make_shared<kite::TextField>(l.textWidth, l.textHeight * 0.5, py, fontName,
                                                    PINYIN_SIZE, CARD_TEXT_COLOR, false);
        tf->setHAlign(kite::HAlign::Center);
        tf->setVAlign(kite::VAlign::Center);
        tf->setX(l.textX);
        tf->setY((l.cnY + l.enY) / 2 + l.textHeight * 0.3);
        tf->setName("txtPy");
        tf->setTouchable(false);
        content.addChild(tf);
    }
    auto field = [&content](const char* name) {
        return std::dynamic_pointer_cast<kite::TextField>(content.getChildByName(name));
    };
    if (auto cn = field("txtCn")) {
        cn->setFontSize(pinyin ? CN_SIZE_WITH_PINYIN : CN_SIZE);
        cn->setY(pinyin ? l.cnY - CN_LIFT_WITH_PINYIN : l.cnY);
    }
    if (auto en = field("txtEn")) {
        en->setFontSize(pinyin ? EN_SIZE_WITH_PINYIN : EN_SIZE);
        en->setY(pinyin ? l.enY + EN_DROP_WITH_PINYIN : l.enY);
    }
    if (auto py = field("txtPy")) py->setVisible(pinyin);
}

void MainUI::destoryCard(const std::shared_ptr<kite::DisplayObject>& content) {
    auto container = std::dynamic_pointer_cast<kite::Container>(content);
    if (!container) return;
    for (const char* name : {"card", "txtCn", "txtEn"})
        if (auto child = container->getChildByName(name)) detachTouchEvent(child);
    auto it = _cardIndex.find(content.get());
    if (it != _cardIndex.end()) {
        kite::EventLog::emit("card.destroy", {{"index", it->second}});
        _cardIndex.erase(it);
    }
}

void MainUI::moveDeck(int direction) {
    if (!slide) return;
    int before = slide->current();
    if (direction < 0)
        slide->prev();
    else
        slide->next();
    // At either end nothing moves, and nothing is reported.
    if (slide->current() == before) return;
    // The card now at the centre is said when this move comes to rest (onDeckRest); the one still
    // sounding goes on until then, and its other word follows only if the deck is back on it.
    _restAt = kite::EventLoop::main().now() + MOVE_SECONDS * 1000;
    keepPictureWindow();
    kite::EventLog::emit("deck.move", {{"current", slide->current()}});
}

void MainUI::keepPictureWindow() {
    if (!sAssets) return;
    const int current = slide ? slide->current() : 1;
    std::vector<std::string> names;
    for (int k = std::max(1, current - PICTURE_WINDOW); k <= current + PICTURE_WINDOW; ++k)
        names.push_back(std::to_string(typeId * 100 + k));
    sAssets->keepDecoded(names);
}

void MainUI::cancelFollowUp() {
    ++_pronunciation;
}

bool MainUI::speaking(int index) const {
    return index == _speakingCard && kite::EventLoop::main().now() < _speakingUntil;
}

void MainUI::onDeckRest() {
    if (!slide || _stopped || coveredByBox()) return;
    // A tween of an earlier move: a later one is still under way, and the card it passes stays silent.
    if (kite::EventLoop::main().now() + REST_SLACK_MS < _restAt) return;
    // Every tween of the move ends here at once, and a move back to the card being said goes on with it.
    if (speaking(slide->current())) return;
    playCardMp3();
}

void MainUI::silenceDeck() {
    if (!slide) return;
    cancelFollowUp();
    _speakingUntil = 0;
    mp3Manager().stop();
}

void MainUI::focusPlayButton(bool focused) {
    if (!_playButton || focused == _playFocused) return;
    if (focused && !(slide && mcPlay && mcPlay->visible())) return;
    _playFocused = focused;
    if (focused)
        _playButton->hover();
    else
        _playButton->stationary();
    kite::EventLog::emit("deck.focus", {{"on", focused ? "play" : "card"}});
}

void MainUI::playCardMp3() {
    if (!slide || !sAssets || _stopped || coveredByBox()) return;
    cancelFollowUp();
    // Chinese then English, or the other way round when the parents chose English first.
    bool englishFirst = ParentSettings::firstLanguage() == ParentSettings::Language::English;
    playMc(decoration(englishFirst ? 4 : 3));
    std::string n = "assets/mp3/" + std::to_string(typeId * 100 + slide->current());
    std::string first = n + (englishFirst ? "_en.mp3" : "_cn.mp3");
    std::string second = n + (englishFirst ? "_cn.mp3" : "_en.mp3");
    auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
    // 200 ms after the first word has ended: the other one, of the same card of the same deck. While it
    // waits, the voice channel counts as idle, so nothing else stops it: a newer pronunciation, a move or
    // a tap makes it stale (it does nothing), and a closed deck (this one's manager is gone, or another
    // deck's is in its place) gets the decoration but not the word.
    std::weak_ptr<kite::AssetManager> deck = sAssets;
    // The deck moved on to another card meanwhile: that card is said when the deck rests on it.
    const int card = slide->current();
    auto follow = [weak, second, englishFirst, deck, card, generation = _pronunciation] {
        auto ui = weak.lock();
        if (!ui || ui->_pronunciation != generation) return;
        if (!ui->slide || ui->slide->current() != card || ui->_stopped || ui->coveredByBox()) {
            ui->_speakingUntil = 0;
            return;
        }
        ui->playMc(ui->decoration(englishFirst ? 3 : 4));
        auto assets = deck.lock();
        if (assets && assets == ui->sAssets) {
            auto player = ui->playMp3(second, assets);
            ui->_speakingUntil =
                kite::EventLoop::main().now() + (player ? player->length() : 0) + REST_SLACK_MS;
        } else {
            ui->_speakingUntil = 0;
        }
    };
    Vars options{{"completeDelay", PRONUNCIATION_GAP_MS}, {"completeAction", follow}};
    auto player = playMp3(first, sAssets, &options);
    _speakingCard = card;
    // Until the other word has had its time to begin; the follow-up then extends it by that word.
    _speakingUntil = kite::EventLoop::main().now() + (player && player->running() ? player->length() : 0) +
                     PRONUNCIATION_GAP_MS + REST_SLACK_MS;
}

void MainUI::openGame() {
    if (!slide || !sAssets) return;
    // The game's words are the only voice: nothing of the deck goes on or follows under its box.
    focusPlayButton(false);
    silenceDeck();
    AppTrack::trackEvent("点击按扭", "找一找" + std::to_string(typeId));
    UIDirector::openBox(UIClass::of<GameUI>(), {{"type", typeId}, {"max", maxNum}}, nullptr, false, self());
}

void MainUI::onPlayTouch(kite::TouchEvent& event) {
    if (event.getTouch(this, kite::TouchPhase::Ended)) openGame();
}

void MainUI::refreshDeckOptions() {
    if (!slide) return;
    for (auto& block : slide->images()) {
        auto content = std::dynamic_pointer_cast<kite::Container>(block.content);
        auto known = content ? _cardIndex.find(content.get()) : _cardIndex.end();
        if (known != _cardIndex.end()) layoutCardWords(*content, typeId * 100 + known->second);
    }
    auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
    if (ParentSettings::autoPronounce(soundOn()))
        slide->setAction([weak] {
            if (auto ui = weak.lock()) ui->onDeckRest();
        });
    else
        slide->setAction(nullptr);
}

void MainUI::onClickImage(kite::TouchEvent&) {
    if (!slide) return;
    playCardMp3();
    AppTrack::trackEvent("点击图片", "Image" + std::to_string(typeId * 100 + slide->current()));
}

void MainUI::onClickTxtCn(kite::TouchEvent&) {
    if (!slide) return;
    cancelFollowUp();
    std::string path = "assets/mp3/" + std::to_string(typeId * 100 + slide->current()) + "_cn.mp3";
    playMc(decoration(3));
    // An empty record: the player of this recording may still hold the English follow-up of an earlier
    // pronunciation, and a word tapped alone is followed by nothing.
    const Vars alone;
    playMp3(path, sAssets, &alone);
    AppTrack::trackEvent("点击中文", "Text" + path);
}

void MainUI::onClickTxtEn(kite::TouchEvent&) {
    if (!slide) return;
    cancelFollowUp();
    std::string file = std::to_string(typeId * 100 + slide->current()) + "_en.mp3";
    playMc(decoration(4));
    const Vars alone;
    playMp3(file, sAssets, &alone);
    AppTrack::trackEvent("点击英文", "Text" + file);
}

void MainUI::onReturn(kite::TouchEvent& event) {
    if (!event.getTouch(this, kite::TouchPhase::Ended)) return;
    // A box asked for from the deck and still loading (the game) belongs to it: it does not open over
    // the menu, and the screen it stopped goes on.
    UIDirector::dropRequests(self());
    focusPlayButton(false);
    if (mcReturn) mcReturn->setVisible(false);
    if (mcPlay) mcPlay->setVisible(false);
    if (mcIcon) mcIcon->setVisible(false);
    if (imgQrcode) imgQrcode->setVisible(true);
    if (sAssets) {
        sAssets->dispose();
        sAssets->purge();
        sAssets.reset();
    }
    _waitingPictures.clear();
    if (slide) {
        auto closing = slide;
        slide.reset();
        removeChild(closing);
        closing->dispose();
    }
    AppTrack::onMissionCompleted("分类:" + std::to_string(typeId));
    if (mcMenu) {
        mcMenu->setVisible(true);
        startSequence("p" + std::to_string(currentPage) + "-return");
    }
    if (mcBg) playBackgroundLook(11, mcBg->totalFrames());
    if (tfText) tfText->setText(versionText());
    showTileStars();
    kite::EventLog::emit("deck.return", {{"type", typeId}});
    kite::Runtime::instance().reclaimMemory(true);
}

} // namespace velmi
