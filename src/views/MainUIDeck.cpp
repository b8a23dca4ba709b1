// The main screen's card deck. Sections, in order:
//   loading          loadCards and its progress, the files that could not be loaded, the way back to the
//                    menu when a category has nothing to show
//   the carousel     showCards, building, laying out and releasing cards, moves, the pictures kept decoded
//   pronunciation    once a move comes to rest, silence under a box, the English that follows
//   the game         the play button's focus, opening the game
//   taps and Back    the picture, the words, the return button

#include "views/MainUI.h"

#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "platform/display/DisplayFramework.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Tween.h"
#include "utils/App.h"
#include "utils/AppData.h"
#include "utils/AppTrack.h"
#include "utils/ParentSettings.h"
#include "views/CardCatalogue.h"
#include "views/CardGloss.h"
#include "views/FindGame.h"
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
// The deck shows once its first three cards are in: a picture and two recordings each. The rest of the
// category waits until that first frame is on screen, and so do the pictures around card 1.
constexpr std::size_t FIRST_FILES = 3 * 3;
// A card whose picture is lost shows a plain pane in the warm tones of the card in its place.
constexpr std::uint32_t PLACEHOLDER_TOP = 0xFFF6E8;
constexpr std::uint32_t PLACEHOLDER_BOTTOM = 0xFFE4C4;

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

// The picture's place on a card whose picture cannot be shown.
std::shared_ptr<kite::DisplayObject> placeholderOf(const CardLayout& l) {
    auto pane =
        std::make_shared<kite::Quad>(l.pictureSize, l.pictureSize, PLACEHOLDER_TOP, PLACEHOLDER_BOTTOM);
    pane->setName("placeholder");
    pane->setX(l.pictureX);
    pane->setY(l.pictureY);
    return pane;
}

// A card file's path in the package ("assets/jpg/1/101.jpg"), from the path it was loaded from.
std::string packagePath(const std::string& source) {
    auto at = source.rfind("assets/");
    return at == std::string::npos ? source : source.substr(at);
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
    const auto items = CardCatalogue::cardsOf(*card, typeId);
    _categorySize = int(items.size());
    _lostFiles.clear();
    _deckCards.clear();
    for (const auto& item : items) {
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
    // The overlay's gloss is laid into each picture as it is decoded: a card then draws its picture's
    // pixels once. Without the gloss's pixels (not readable here), the overlay is drawn over them instead.
    readCardGloss();
    _glossInPictures = _cardGloss != nullptr;
    if (auto gloss = _cardGloss)
        load->setPictureFilter([gloss](kite::Bitmap& picture) { gloss->apply(picture); });
    load->enqueue(files);
    load->holdAfter(FIRST_FILES);
    load->keepDecoded({std::to_string(typeId * 100 + 1)}); // card 1's picture, for the first frame
    kite::EventLog::emit("deck.load", {{"type", typeId}, {"files", files.size()}});
    auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
    load->setOnSkipped([weak](const kite::AssetManager::Skipped& skipped) {
        if (auto ui = weak.lock()) ui->onCardFileSkipped(skipped);
    });
    load->loadQueue([weak](double ratio) {
        if (auto ui = weak.lock()) ui->onLoadCardsProgress(ratio);
    });
}

void MainUI::onCardFileSkipped(const kite::AssetManager::Skipped& skipped) {
    std::string file = packagePath(skipped.source);
    kite::trace("category", typeId, "lacks", file + ":", skipped.reason);
    std::string id = skipped.name.substr(0, skipped.name.find('_'));
    nlohmann::json card = id;
    if (!id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        card = std::stoi(id);
    kite::EventLog::emit("deck.card.fail",
                         {{"type", typeId}, {"card", card}, {"file", file}, {"reason", skipped.reason}});
    _lostFiles.insert(skipped.name);
    // A picture whose pixels turn out not to decode may be on a card already.
    if (!slide) return;
    for (auto& block : slide->images()) {
        auto content = std::dynamic_pointer_cast<kite::Container>(block.content);
        auto holder = content ? std::dynamic_pointer_cast<kite::Container>(content->getChildByName("picture"))
                              : nullptr;
        for (const auto& parent : {content, holder}) {
            auto picture = parent ? parent->getChildByName(skipped.name) : nullptr;
            if (!picture) continue;
            int at = parent->getChildIndex(picture.get());
            parent->removeChild(picture);
            parent->addChildAt(placeholderOf(layout()), at);
            if (content) showCardGloss(*content, false);
        }
    }
}

bool MainUI::settled(int card) const {
    std::string id = std::to_string(typeId * 100 + card);
    return (sAssets->getTexture(id) || lost(id)) && (sAssets->getSound(id + "_cn") || lost(id + "_cn")) &&
           (sAssets->getSound(id + "_en") || lost(id + "_en"));
}

bool MainUI::showable(int card) const {
    std::string id = std::to_string(typeId * 100 + card);
    return !(lost(id) && lost(id + "_cn") && lost(id + "_en"));
}

MainUI::Readiness MainUI::readiness() const {
    // The first three cards that can be shown, or all there are once every card has settled.
    int shown = 0;
    for (int k = 1; k <= _categorySize; ++k) {
        if (!settled(k)) return Readiness::Wait;
        if (showable(k) && ++shown == 3) return Readiness::Show;
    }
    return shown > 0 ? Readiness::Show : Readiness::Nothing;
}

void MainUI::onLoadCardsProgress(double ratio) {
    if (!sAssets) return;
    if (!sAssetsFlag && readiness() == Readiness::Show) {
        sAssetsFlag = true;
        showCards();
    } else if (!sAssetsFlag && sAssets->held()) {
        sAssets->resume(); // some of the first cards have nothing to show: the next ones are needed
    }
    // Cards built before their picture arrived get it now, or the placeholder when it cannot come.
    for (auto it = _waitingPictures.begin(); it != _waitingPictures.end();) {
        auto holder = it->second.lock();
        std::string name = std::to_string(it->first);
        auto texture = holder ? sAssets->getTexture(name) : nullptr;
        if (!holder) {
            it = _waitingPictures.erase(it);
        } else if (texture) {
            holder->addChild(pictureOf(texture, layout(), name));
            if (auto* content = holder->parent()) showCardGloss(*content, true);
            it = _waitingPictures.erase(it);
        } else if (lost(name)) {
            holder->addChild(placeholderOf(layout()));
            it = _waitingPictures.erase(it);
        } else {
            ++it;
        }
    }
    refreshPlayButton();
    if (ratio != 1) return;
    if (!sAssetsFlag) {
        // No card of the category has a picture or a word that loaded: give the menu back.
        kite::trace("category", typeId, "cannot be shown: none of its cards could be loaded");
        kite::EventLog::emit("deck.fail", {{"type", typeId}, {"reason", "no card can be shown"}});
        sAssets->dispose();
        sAssets->purge();
        sAssets.reset();
        _waitingPictures.clear();
        _lostFiles.clear();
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
    // Cards known to have nothing to show stay out; one found out later shows its words alone.
    _deckCards.clear();
    for (int k = 1; k <= _categorySize; ++k)
        if (!settled(k) || showable(k)) _deckCards.push_back(k);
    maxNum = int(_deckCards.size());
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
    refreshPlayButton();
    playBackgroundLook(1, 10);
    AppTrack::onMissionBegin("分类:" + std::to_string(typeId));
    kite::EventLog::emit("deck.shown", {{"type", typeId}, {"max", maxNum}});
    // Drawn at once, not at the next frame slot; the pictures around card 1 and the held load go on
    // once that frame is out.
    kite::EventLoop::main().requestFrameNow();
    std::weak_ptr<kite::AssetManager> deck = sAssets;
    auto resume = [weak, deck] {
        auto ui = weak.lock();
        auto assets = deck.lock();
        if (!ui || !assets || assets != ui->sAssets) return;
        ui->keepPictureWindow();
        assets->resume();
    };
    if (auto* framework = kite::DisplayFramework::current())
        framework->afterNextDraw(resume);
    else
        resume();
}

int MainUI::deckCard(int index) const {
    return index >= 1 && index <= int(_deckCards.size()) ? _deckCards[index - 1] : index;
}

std::vector<int> MainUI::gameCards() const {
    std::vector<int> ids;
    if (!sAssets) return ids;
    for (int k : _deckCards) {
        std::string id = std::to_string(typeId * 100 + k);
        if (!lost(id) && !(lost(id + "_cn") && lost(id + "_en"))) ids.push_back(typeId * 100 + k);
    }
    return ids;
}

void MainUI::refreshPlayButton() {
    if (!slide || !mcPlay) return;
    const bool enough = gameCards().size() >= std::size_t(FindGame::CHOICES);
    if (!enough) focusPlayButton(false);
    mcPlay->setVisible(enough);
}

std::shared_ptr<kite::DisplayObject> MainUI::createCard(int index) {
    int id = typeId * 100 + deckCard(index);
    std::string name = std::to_string(id);
    const CardLayout& l = layout();
    std::shared_ptr<kite::Container> content = bundle() ? bundle()->createMovieClip("CardBg") : nullptr;
    if (!content) content = std::make_shared<kite::Container>();
    auto overlay = bundle() ? bundle()->createMovieClip("CardShade") : nullptr;

    auto texture = sAssets ? sAssets->getTexture(name) : nullptr;
    if (texture) {
        content->addChild(pictureOf(texture, l, name));
    } else if (lost(name)) {
        content->addChild(placeholderOf(l));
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
    showCardGloss(*content, texture != nullptr);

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

void MainUI::readCardGloss() {
    if (_cardGloss) return;
    const CardLayout& l = layout();
    auto shade = bundle() ? bundle()->createMovieClip("CardShade") : nullptr;
    if (shade) _cardGloss = CardGloss::of(*shade, {l.pictureX, l.pictureY, l.pictureSize, l.pictureSize});
}

void MainUI::showCardGloss(kite::Container& content, bool pictureShown) {
    if (auto overlay = content.getChildByName("card"))
        overlay->setAlpha(pictureShown && _glossInPictures ? 0 : 1);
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
        names.push_back(std::to_string(typeId * 100 + deckCard(k)));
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
    // Chinese then English, or the other way round when the parents chose English first. A word whose
    // recording is lost is left out: the other one is said alone, and a card with neither stays silent.
    bool englishFirst = ParentSettings::firstLanguage() == ParentSettings::Language::English;
    const std::string id = std::to_string(typeId * 100 + deckCard(slide->current()));
    bool sayFirst = !lost(id + (englishFirst ? "_en" : "_cn"));
    const bool saySecond = !lost(id + (englishFirst ? "_cn" : "_en"));
    if (!sayFirst && !saySecond) {
        _speakingUntil = 0;
        return;
    }
    if (!sayFirst) englishFirst = !englishFirst; // the one word there is comes first, and alone
    playMc(decoration(englishFirst ? 4 : 3));
    std::string n = "assets/mp3/" + id;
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
    const std::string secondName = id + (englishFirst ? "_cn" : "_en");
    auto follow = [weak, second, secondName, englishFirst, deck, card, generation = _pronunciation] {
        auto ui = weak.lock();
        if (!ui || ui->_pronunciation != generation) return;
        if (!ui->slide || ui->slide->current() != card || ui->_stopped || ui->coveredByBox()) {
            ui->_speakingUntil = 0;
            return;
        }
        ui->playMc(ui->decoration(englishFirst ? 3 : 4));
        auto assets = deck.lock();
        if (assets && assets == ui->sAssets && !ui->lost(secondName)) {
            auto player = ui->playMp3(second, assets);
            ui->_speakingUntil =
                kite::EventLoop::main().now() + (player ? player->length() : 0) + REST_SLACK_MS;
        } else {
            ui->_speakingUntil = 0;
        }
    };
    const bool alone = !sayFirst || !saySecond;
    const Vars options =
        alone ? Vars{} : Vars{{"completeDelay", PRONUNCIATION_GAP_MS}, {"completeAction", follow}};
    auto player = playMp3(first, sAssets, &options);
    _speakingCard = card;
    // Until the other word has had its time to begin; the follow-up then extends it by that word.
    _speakingUntil = kite::EventLoop::main().now() + (player && player->running() ? player->length() : 0) +
                     (alone ? 0 : PRONUNCIATION_GAP_MS) + REST_SLACK_MS;
}

void MainUI::openGame() {
    if (!slide || !sAssets) return;
    // The game's words are the only voice: nothing of the deck goes on or follows under its box.
    focusPlayButton(false);
    silenceDeck();
    const auto cards = gameCards();
    if (cards.size() < std::size_t(FindGame::CHOICES)) {
        // The button is hidden then; a late OK on it opens nothing.
        refreshPlayButton();
        return;
    }
    AppTrack::trackEvent("点击按扭", "找一找" + std::to_string(typeId));
    UIDirector::openBox(
        UIClass::of<GameUI>(),
        {{"type", typeId}, {"max", maxNum}, {"cards", std::vector<double>(cards.begin(), cards.end())}},
        nullptr, false, self());
}

void MainUI::onPlayTouch(kite::TouchEvent& event) {
    if (event.getTouch(this, kite::TouchPhase::Ended)) openGame();
}

void MainUI::refreshDeckOptions() {
    if (!slide) return;
    for (auto& block : slide->images()) {
        auto content = std::dynamic_pointer_cast<kite::Container>(block.content);
        auto known = content ? _cardIndex.find(content.get()) : _cardIndex.end();
        if (known != _cardIndex.end()) layoutCardWords(*content, typeId * 100 + deckCard(known->second));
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
    AppTrack::trackEvent("点击图片", "Image" + std::to_string(typeId * 100 + deckCard(slide->current())));
}

void MainUI::onClickTxtCn(kite::TouchEvent&) {
    if (!slide) return;
    cancelFollowUp();
    const std::string id = std::to_string(typeId * 100 + deckCard(slide->current()));
    std::string path = "assets/mp3/" + id + "_cn.mp3";
    playMc(decoration(3));
    // An empty record: the player of this recording may still hold the English follow-up of an earlier
    // pronunciation, and a word tapped alone is followed by nothing. A lost recording stays silent.
    const Vars alone;
    if (!lost(id + "_cn")) playMp3(path, sAssets, &alone);
    AppTrack::trackEvent("点击中文", "Text" + path);
}

void MainUI::onClickTxtEn(kite::TouchEvent&) {
    if (!slide) return;
    cancelFollowUp();
    const std::string id = std::to_string(typeId * 100 + deckCard(slide->current()));
    std::string file = id + "_en.mp3";
    playMc(decoration(4));
    const Vars alone;
    if (!lost(id + "_en")) playMp3(file, sAssets, &alone);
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
        // The recordings' players go with the deck: each held the deck's manager.
        mp3Manager().release(sAssets);
        sAssets->dispose();
        sAssets->purge();
        sAssets.reset();
    }
    _waitingPictures.clear();
    _lostFiles.clear();
    _deckCards.clear();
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
