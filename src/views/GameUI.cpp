/*
 * Runs a listen-and-find game as a chain of steps, with FindGame keeping the rules while this code
 * does the loading, drawing and sound. The parameters must be read before bind deals the cards
 * from them, and startup then opens the first round. From there startRound, loadRound, showRound
 * and pick hand over to one another through load callbacks and a timer, until no round is left and
 * finish shows the stars. The steps share a busy flag that shuts out picks, a single pending
 * timer, and the current round's asset manager, which is replaced with each load.
 */
#include "views/GameUI.h"

#include "platform/assets/AssetName.h"
#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "platform/display/Image.h"
#include "platform/display/Tween.h"
#include "utils/AppTrack.h"
#include "utils/GameScores.h"
#include "utils/ParentSettings.h"
#include "views/UIDirector.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace velmi {

namespace {

constexpr int WORD_GAP_MS = 200;
// The picture fills this share of its slot's frame.
constexpr double PICTURE_SHARE = 0.86;
// A right pick grows the holder by this factor; loadRound sets the scale back to 1 before the
// holder is used again.
constexpr double GROW = 1.18;
constexpr double SHAKE = 26;        // stage units each way
// A shake has seven swings, so it takes 7 * 0.06 = 0.42 s and is over before the word is repeated
// at 700 ms.
constexpr double SHAKE_STEP = 0.06; // seconds per swing
constexpr double SAY_AGAIN_MS = 700;
// Space left between the star row and the pictures' frames.
constexpr double STAR_CLEARANCE = 12;

// Only the exact suffix ".jpg" selects the picture folder; anything else goes to mp3. Type 4, id
// 401 and "_cn.mp3" give assets/mp3/4/401_cn.mp3.
std::string cardFile(int type, int id, const std::string& suffix) {
    return UI::appFile("assets/" + std::string(suffix == ".jpg" ? "jpg/" : "mp3/") + std::to_string(type) +
                       "/" + std::to_string(id) + suffix);
}

// Starting from an explicit array makes an empty list come out as [] and not as null.
nlohmann::json idsJson(const std::vector<int>& ids) {
    nlohmann::json list = nlohmann::json::array();
    for (int id : ids)
        list.push_back(id);
    return list;
}

} // namespace

void GameUI::varmap(const Vars& vars) {
    _type = vars.integer("type").value_or(0);
    _max = vars.integer("max").value_or(0);
    // Cleared first, so that ids from an earlier call cannot linger when "cards" is absent.
    _given.clear();
    if (auto cards = vars.numbers("cards"))
        for (double id : *cards)
            _given.push_back(int(id));
    auto seed = vars.integer("seed");
    // A given seed makes the deals repeatable; without one the low 32 bits of the clock vary them
    // from game to game.
    _seed = seed ? static_cast<std::uint32_t>(*seed)
                 : static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

void GameUI::bind() {
    if (rootMc()) rootMc()->gotoAndStop(1);
    std::vector<int> cards = _given;
    // Explicit ids win over the numbered range. Without them, type 4 and max 18 give 401 to 418; a
    // max of 0 leaves no cards, and startup then gives up.
    if (cards.empty())
        for (int k = 1; k <= _max; ++k)
            cards.push_back(_type * 100 + k);
    _game = std::make_unique<FindGame>(cards, _seed);

    // One parent for all the holders lets finish hide every picture with a single call.
    _pictures = std::make_shared<kite::Container>();
    _pictures->setName("pictures");
    addChild(_pictures);
    std::weak_ptr<UI> weak = weakSelf();
    for (int slot = 0; slot < FindGame::CHOICES; ++slot) {
        auto holder = std::make_shared<kite::Container>();
        holder->setName("pick" + std::to_string(slot + 1));
        // The holder's origin takes the frame's position, and showRound centres the picture on
        // that origin, so the picture grows about its own middle.
        if (auto frame = getItem("mcSlot" + std::to_string(slot + 1))) {
            holder->setX(frame->x());
            holder->setY(frame->y());
        }
        _pictures->addChild(holder);
        _holders[slot] = holder;
        attachTouchEvent(
            holder,
            [weak, slot](kite::TouchEvent& e) {
                // The handler holds the box weakly: the box owns the holder, and a strong pointer
                // kept there would tie the two in a cycle.
                auto ui = std::static_pointer_cast<GameUI>(weak.lock());
                if (ui && e.getTouch(ui.get(), kite::TouchPhase::Ended)) ui->pick(slot);
            },
            true);
    }
    tvm().setLoop(true);
    _stars.clear();
    // A star clip that is not in the package is left out, so the list can be shorter than ROUNDS;
    // pick checks its size before indexing.
    for (int k = 1; k <= FindGame::ROUNDS; ++k)
        if (auto star = getClip("mcStar" + std::to_string(k))) {
            star->gotoAndStop(1);
            _stars.push_back(star);
        }
    // Must follow the loop above, since it measures the stars collected there.
    keepStarsClearOfSlots();
    if (auto say = getItem("btnSay"))
        attachTouchEvent(say, [weak](kite::TouchEvent& e) {
            auto ui = std::static_pointer_cast<GameUI>(weak.lock());
            if (ui && e.getTouch(ui.get(), kite::TouchPhase::Ended)) ui->sayTarget();
        });
    if (auto close = getItem("btnClose"))
        attachTouchEvent(close, [weak](kite::TouchEvent& e) {
            auto ui = weak.lock();
            if (ui && e.getTouch(ui.get(), kite::TouchPhase::Ended)) UIDirector::closeBox(ui);
        });
}

void GameUI::startup() {
    kite::EventLog::emit("game.start", {{"type", _type}});
    AppTrack::trackEvent("找一找", "开始" + std::to_string(_type));
    if (!_game->playable()) return giveUp();
    startRound();
}

void GameUI::giveUp() {
    kite::trace("the game needs three cards whose pictures and words load; category", _type, "has",
                _game->cards().size());
    kite::EventLog::emit("game.fail", {{"type", _type}, {"cards", _game->cards().size()}});
    // Shuts out picks and focus moves while the box is closing.
    _busy = true;
    UIDirector::closeBox(self());
}

void GameUI::shutdown() {
    if (_timer) kite::EventLoop::main().clearTimeout(_timer);
    _timer = 0;
    // Back or the cross: the word and the cheers stop at once, and nothing follows them.
    mp3Manager().stop(true);
    for (const char* effect : {"assets/sound/a_cheer.mp3", "assets/sound/a_retry.mp3"})
        if (auto player = mp3Manager().player(appFile(effect))) player->stop();
    for (const auto& holder : _holders)
        if (holder) kite::Tweens::stopTweensOf(holder.get());
    if (_roundAssets) {
        _roundAssets->dispose();
        _roundAssets->purge();
        _roundAssets.reset();
    }
}

// Compares the lowest star edge with the highest frame edge, both in this box's coordinates. With
// stars ending at 300 and frames starting at 290, the lift is 300 + 12 - 290 = 22, and the whole
// row moves up together. A gap of 12 or more already there changes nothing.
void GameUI::keepStarsClearOfSlots() {
    // The star row lies between the title and the pictures; where the package puts it too low for the
    // stage (the wide one), it moves up until it clears the pictures' frames.
    double slotsTop = 0, starsBottom = 0;
    bool anySlot = false;
    for (int k = 1; k <= FindGame::CHOICES; ++k)
        if (auto frame = getItem("mcSlot" + std::to_string(k))) {
            kite::Rect r = frame->getBounds(this);
            // The first frame sets the value outright; taking the minimum with the initial 0 would
            // hide any frame top below it.
            slotsTop = anySlot ? std::min(slotsTop, r.y) : r.y;
            anySlot = true;
        }
    if (!anySlot || _stars.empty()) return;
    for (const auto& star : _stars) {
        kite::Rect r = star->getBounds(this);
        starsBottom = std::max(starsBottom, r.y + r.height);
    }
    double lift = starsBottom + STAR_CLEARANCE - slotsTop;
    if (lift <= 0) return;
    for (const auto& star : _stars)
        star->setY(star->y() - lift);
}

// Keeps at most one step pending: a new one replaces the old. A right pick soon after a wrong one
// thus cancels the repeated word and schedules the next round instead.
void GameUI::after(double ms, void (GameUI::*step)()) {
    if (_timer) kite::EventLoop::main().clearTimeout(_timer);
    std::weak_ptr<GameUI> weak = selfGame();
    _timer = kite::EventLoop::main().setTimeout(ms, [weak, step] {
        auto ui = weak.lock();
        if (!ui) return;
        // Cleared before the step runs, because the step may set a new timer whose id must not be
        // overwritten.
        ui->_timer = 0;
        ((*ui).*step)();
    });
}

void GameUI::startRound() {
    if (!_game->nextRound()) return finish();
    loadRound();
}

// Loads whatever round is open, freshly dealt or dealt again after a drop, so it never calls
// nextRound itself. Picks stay shut out until showRound.
void GameUI::loadRound() {
    _busy = true;
    for (int slot = 0; slot < FindGame::CHOICES; ++slot) {
        // The old images go before their textures are disposed of below, so no holder is left
        // drawing a released texture.
        _holders[slot]->removeChildren();
        _holders[slot]->setScale(1);
        _shown[slot] = _game->choices()[slot];
    }
    kite::EventLog::emit("game.round", {{"type", _type},
                                        {"round", _game->round()},
                                        {"target", _game->target()},
                                        {"choices", idsJson(_game->choices())}});
    // The round's own files: the three pictures and the target's two recordings.
    if (_roundAssets) {
        _roundAssets->dispose();
        _roundAssets->purge();
    }
    auto load = std::make_shared<kite::AssetManager>();
    // Stored before loading starts, because the progress callback compares against it.
    _roundAssets = load;
    for (int id : _game->choices())
        load->enqueue(cardFile(_type, id, ".jpg"));
    load->enqueue(cardFile(_type, _game->target(), "_cn.mp3"));
    load->enqueue(cardFile(_type, _game->target(), "_en.mp3"));
    std::weak_ptr<GameUI> weak = selfGame();
    std::weak_ptr<kite::AssetManager> weakLoad = load;
    load->setOnSkipped([weak](const kite::AssetManager::Skipped& skipped) {
        auto ui = weak.lock();
        if (!ui) return;
        // Logs the path from its last "assets/" on, so the folder in front is cut off; a source
        // without that part is logged whole.
        auto at = skipped.source.rfind("assets/");
        kite::EventLog::emit("game.card.fail",
                             {{"file", at == std::string::npos ? skipped.source : skipped.source.substr(at)},
                              {"reason", skipped.reason}});
    });
    load->loadQueue([weak, weakLoad](double ratio) {
        auto ui = weak.lock();
        // Acts only on the completed load, and only if its manager is still the current one, so a
        // replaced round's load cannot show its pictures.
        if (!ui || ratio != 1 || ui->_roundAssets != weakLoad.lock()) return;
        ui->showRound();
    });
}

void GameUI::showRound() {
    // A card whose picture, or as the target whose words, could not be had leaves the game, and the
    // round is dealt again without it.
    std::vector<int> lost;
    for (int id : _game->choices())
        if (!_roundAssets->getTexture(std::to_string(id))) lost.push_back(id);
    const std::string target = std::to_string(_game->target());
    // One recording is enough to keep the target; sayTarget copes with the other being absent. A
    // card listed twice does no harm, as the second drop finds nothing to erase.
    if (!_roundAssets->getSound(target + "_cn") && !_roundAssets->getSound(target + "_en"))
        lost.push_back(_game->target());
    if (!lost.empty()) {
        for (int id : lost) {
            kite::trace("the game leaves out card", id, "of category", std::to_string(_type) + ":",
                        "its files did not load");
            // Each drop may deal again at once and offer another card of this list; that card's
            // own drop then deals once more.
            _game->drop(id);
        }
        if (!_game->roundOpen()) return giveUp();
        // Goes to loadRound and not startRound: the round is already open, so nextRound would
        // return false and the game would finish early. Each pass removes at least one card, so
        // the retries come to an end.
        return loadRound();
    }
    for (int slot = 0; slot < FindGame::CHOICES; ++slot) {
        auto frame = getItem("mcSlot" + std::to_string(slot + 1));
        // A frame 400 wide gives a picture of 344, placed at -172 on both axes.
        double size = (frame ? frame->width() : 400) * PICTURE_SHARE;
        auto texture = _roundAssets->getTexture(std::to_string(_shown[slot]));
        if (!texture) continue;
        auto image = std::make_shared<kite::Image>(texture);
        image->setName(std::to_string(_shown[slot]));
        image->setWidth(size);
        image->setHeight(size);
        image->setX(-size / 2);
        image->setY(-size / 2);
        _holders[slot]->addChild(image);
    }
    _busy = false;
    tvm().setIndex(0);
    showTVButton();
    sayTarget();
    kite::EventLog::emit("game.shown", {{"round", _game->round()}});
}

void GameUI::sayTarget() {
    // Covers calls from the button or the timer when the round has already been won.
    if (!_roundAssets || !_game->roundOpen()) return;
    bool english = ParentSettings::firstLanguage() == ParentSettings::Language::English;
    // A word whose recording did not load is left out, and the other is said alone.
    const std::string target = std::to_string(_game->target());
    // If English comes first but only "_cn" loaded, the order flips: Chinese is said, and the
    // follow-up finds no "_en" and stays silent.
    if (!_roundAssets->getSound(target + (english ? "_en" : "_cn"))) english = !english;
    std::string first = cardFile(_type, _game->target(), english ? "_en.mp3" : "_cn.mp3");
    std::string second = cardFile(_type, _game->target(), english ? "_cn.mp3" : "_en.mp3");
    std::weak_ptr<GameUI> weak = selfGame();
    auto follow = [weak, second] {
        auto ui = weak.lock();
        // Checked when the first word ends, not when it starts, as the round may have been won or
        // its assets released meanwhile.
        if (ui && ui->_game->roundOpen() && ui->_roundAssets &&
            ui->_roundAssets->getSound(kite::getBasenameFromUrl(second).value_or(""))) {
            const Vars alone;
            ui->playMp3(second, ui->_roundAssets, &alone);
        }
    };
    Vars options{{"completeDelay", WORD_GAP_MS}, {"completeAction", follow}};
    playMp3(first, _roundAssets, &options);
}

void GameUI::pick(int slot) {
    if (_busy || slot < 0 || slot >= FindGame::CHOICES || !_game->roundOpen()) return;
    int card = _shown[slot];
    bool right = _game->pick(card);
    kite::EventLog::emit("game.pick", {{"id", card}, {"right", right}});
    auto holder = _holders[slot];
    // A shake cut short leaves the holder off its place. It is put back on the frame's x first, or
    // the next shake would take the shifted x as its resting point.
    kite::Tweens::stopTweensOf(holder.get());
    holder->setX(getItem("mcSlot" + std::to_string(slot + 1))
                     ? getItem("mcSlot" + std::to_string(slot + 1))->x()
                     : holder->x());
    if (right) {
        _busy = true;
        playEffect(appFile("assets/sound/a_cheer.mp3"));
        kite::Tweens::to(holder, 0.35, {.scaleX = GROW, .scaleY = GROW}, kite::Easing::EaseOutBack);
        // The miss count outlives the right pick, so zero here matches the rule by which FindGame
        // awards its star. Round 3 fills the star at index 2.
        if (_game->misses() == 0 && _game->round() <= int(_stars.size()))
            _stars[_game->round() - 1]->gotoAndStop(2);
        after(NEXT_ROUND_MS, &GameUI::startRound);
        return;
    }
    // The busy flag stays off after a wrong pick, so another picture can be chosen at once.
    playEffect(appFile("assets/sound/a_retry.mp3"));
    // A shake: out and back three times, ending where it began.
    double x = holder->x();
    std::weak_ptr<kite::Container> weakHolder = holder;
    auto swing = std::make_shared<std::function<void(int)>>();
    *swing = [weakHolder, x, weakSwing = std::weak_ptr<std::function<void(int)>>(swing)](int step) {
        auto h = weakHolder.lock();
        auto next = weakSwing.lock();
        if (!h || !next) return;
        // From x = 100 the steps 0 to 6 go to 126, 74, 126, 74, 126, 74 and back to 100.
        double to = step >= 6 ? x : x + (step % 2 ? -SHAKE : SHAKE);
        kite::Tweens::to(h, SHAKE_STEP, {.x = to}, kite::Easing::Linear, [next, step] {
            if (step < 6) (*next)(step + 1);
        });
    };
    (*swing)(0);
    // The swing function lives as long as its tweens hold it.
    after(SAY_AGAIN_MS, &GameUI::sayTarget);
}

void GameUI::finish() {
    // Stays set until the box closes, so the focus keys do nothing during the results.
    _busy = true;
    int stars = _game->stars();
    bool best = GameScores::record(_type, stars);
    kite::EventLog::emit("game.end", {{"type", _type}, {"stars", stars}, {"best", best}});
    AppTrack::trackEvent("找一找", "完成" + std::to_string(_type) + ":" + std::to_string(stars));
    // The results: only the stars stay on the board.
    if (_pictures) _pictures->setVisible(false);
    for (const char* part : {"mcSlot1", "mcSlot2", "mcSlot3", "btnSay"})
        if (auto shown = getItem(part)) shown->setVisible(false);
    if (auto results = getClip("mcResults")) {
        results->setVisible(true);
        results->gotoAndPlay(1);
    }
    // The stars gather in the middle, larger.
    double w = UIDirector::width(), h = UIDirector::height();
    // Stars grown to 1.8 times their width and set 1.9 widths apart keep a tenth of a width
    // between them.
    double gap = _stars.empty() ? 0 : _stars.front()->width() * 1.9;
    for (std::size_t k = 0; k < _stars.size(); ++k) {
        // Centres the row on the middle: five stars sit at -2, -1, 0, 1 and 2 gaps from it.
        double x = w / 2 + (double(k) - (_stars.size() - 1) / 2.0) * gap;
        kite::Tweens::to(_stars[k], 0.6, {.x = x, .y = h / 2, .scaleX = 1.8, .scaleY = 1.8},
                         kite::Easing::EaseOutBack);
    }
    if (stars > 0) playEffect(appFile("assets/sound/a_cheer.mp3"));
    std::weak_ptr<UI> weak = weakSelf();
    // Set directly, as closing is not a member step that after could take; keeping the id lets
    // shutdown cancel it if the box is closed sooner.
    _timer = kite::EventLoop::main().setTimeout(RESULTS_MS, [weak] {
        if (auto ui = weak.lock()) UIDirector::closeBox(ui);
    });
}

void GameUI::onTVLeft() {
    if (!_busy) tvm().prev();
}

void GameUI::onTVRight() {
    if (!_busy) tvm().next();
}

void GameUI::onTVBack() {
    // Not held back by the busy flag, so Back also works during loading, cheers and results.
    UIDirector::closeBox(self());
}

} // namespace velmi
