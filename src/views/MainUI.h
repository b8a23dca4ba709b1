#pragma once

#include "platform/anim/MovieClip.h"
#include "platform/assets/AssetManager.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Container.h"
#include "platform/display/TextField.h"
#include "views/UI.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmi {

class CardGloss;
class SlideManager;
class TVButton;

/// The main screen: the animated menu of 14 card categories, three to a page over five pages, and the
/// card deck of the chosen category, shown on this same screen while the menu is hidden. It also
/// carries the sound button, the version line and, when the server asked for it, the QR picture.
///
/// The menu (MainUI.cpp): pages turn by swipes and the arrow keys through the menu clip's sequences
/// ("p" + page + "-comeIn", "-leftOut", "-rightOut", "-return", "-centerOut"), chained by the frame
/// actions of onMenuFrame; OK or a tap on an item opens its category.
/// The deck (MainUIDeck.cpp): the category's pictures and recordings load into an asset manager of the
/// deck's own; as soon as cards 1 to 3 are in, the carousel shows card 1 growing in; every card is
/// pronounced in Chinese and, 200 ms after, in English; Back returns to the menu where it was left.
/// A card file that cannot be loaded is named on the events channel ("deck.card.fail"): its card shows
/// a plain pane for a lost picture and says only the word it has; a card with no file at all is left
/// out, and a category with nothing to show gives the menu back ("deck.fail").
class MainUI : public UI {
public:
    MainUI() { setAutoDispose(false); }

    /// A touch on a menu item is a tap only if its horizontal travel is less than this.
    static constexpr double TOUCH_ABS_XY = 100;

    std::vector<std::string> urls() const override;
    /// The main screen's files (urls) at an aspect ("1920x1080", "2048x1536").
    static std::vector<std::string> packageUrls(const std::string& aspect);
    std::string swfName() const override { return "main"; }
    std::string uiName() const override { return "主界面"; }
    bool autoDispose() const override { return false; }

    void bind() override;
    void startup() override;
    void shutdown() override {}
    /// The version line and, unless a box covers the screen, the focus highlight.
    void showTVButton() override;
    /// Also takes the menu's highlight away while the screen is covered; resume() gives it back, and
    /// takes in what a box may have changed (the parents' choices, the game's stars).
    void stop() override;
    void resume() override;
    void onTVLeft() override;
    /// On the menu as Left; on a card the previous card, or, with the play button focused, back to the card.
    void onTVUp() override;
    void onTVRight() override;
    /// On the menu as Right; on a card it moves the focus to the game's play button (OK there opens the
    /// game; Up, Back, Left or Right bring the focus back to the card, Left and Right also moving).
    void onTVDown() override;
    void onTVEnter() override;
    void onTVBack() override;
    void onTVMenu() override;
    /// Menu held: the parents' corner opens; the music switch stays as it was.
    void onTVMenuHold() override;
    void onTVHome() override;
    /// Opens the parents' corner.
    void openParentCorner();

    // --- the menu ---------------------------------------------------------------------------------
    /// The frame actions, for every frame the menu clip enters.
    void onMenuFrame();
    /// The whole stage's swipe listener: the deck when shown, else the menu.
    void onStageSwap(kite::TouchEvent& event, int offsetX, int offsetY);
    /// Page turn: -1 previous, +1 next, 0 nothing.
    void swapeMenu(int offsetX);
    void onMenuTouch(kite::TouchEvent& event);
    /// Starts the centre exit and, unless a deck is loading or shown, opens category `typeId`.
    void playMenu(int typeId);
    void onMcTouch(kite::TouchEvent& event);
    /// The sound button: let go within LONG_PRESS_MS it switches the music (toggleSound); held that long
    /// it opens the parents' corner instead.
    void onMuteTouch(kite::TouchEvent& event);
    /// Music off or on: the click, the button's animation, the analytics event, saved at once.
    void toggleSound();
    /// "版本：TOLVERA " + version + "   学号：" + the stored student number.
    std::string versionText() const;
    /// Jumps the menu clip to a sequence's label and plays it.
    void startSequence(const std::string& name);

    // --- the deck ---------------------------------------------------------------------------------
    void loadCards();
    void onLoadCardsProgress(double ratio);
    void showCards();
    std::shared_ptr<kite::DisplayObject> createCard(int index);
    void destoryCard(const std::shared_ptr<kite::DisplayObject>& content);
    void playCardMp3();
    /// The carousel's action: when the last move has come to rest, the current card is said unless it
    /// is still being said; a box over the deck keeps it silent.
    void onDeckRest();
    /// Stops the deck's voice and the pending follow-up: a box is about to cover the deck.
    void silenceDeck();
    /// Puts the focus glow on the game's play button (true) or back on the card (false).
    void focusPlayButton(bool focused);
    bool playButtonFocused() const { return _playFocused; }
    void onClickImage(kite::TouchEvent& event);
    void onClickTxtCn(kite::TouchEvent& event);
    void onClickTxtEn(kite::TouchEvent& event);
    void onReturn(kite::TouchEvent& event);
    /// Moves the shown deck one card back (-1) or forward (+1).
    void moveDeck(int direction);
    /// Shows the menu and plays the current page's return: it comes to rest with the focus.
    void returnToMenu();
    /// Opens the listen-and-find game of the shown deck's category.
    void openGame();
    void onPlayTouch(kite::TouchEvent& event);
    /// Lays out a card's words for the parents' pinyin choice: with it, the Chinese, its pinyin and the
    /// English share the words' space; without it, the pinyin line is hidden.
    void layoutCardWords(kite::Container& content, int id);
    /// Draws the overlay of card `content` (named "card") unless its picture carries the gloss already;
    /// undrawn (alpha 0) it still takes the picture's taps.
    void showCardGloss(kite::Container& content, bool pictureShown);
    /// Sets whether moving to a card says it, from the music switch and the parents' choice, and lays
    /// out the live cards' words anew.
    void refreshDeckOptions();
    /// Puts each category's best game result on its menu tile as stars.
    void showTileStars();
    /// The card (its number in the category, from 1) at carousel position `index`: cards that have
    /// nothing to show when the deck opens are left out of the carousel.
    int deckCard(int index) const;
    /// Ids of the deck's cards that the game can use: those whose picture and at least one word are not
    /// known to be lost.
    std::vector<int> gameCards() const;

    /// A press on the sound button this long opens the parents' corner instead.
    static constexpr double LONG_PRESS_MS = 2000;
    /// Plays the background clip from `begin` to `end`, cutting a change of look still under way.
    void playBackgroundLook(int begin, int end);

    // --- state (read by tests and the deck) -------------------------------------------------------
    int currentPage = 1;
    int itemMax = 14;
    int pageMax = 5;
    double touchMenuX = 0;
    std::vector<std::shared_ptr<kite::MovieClip>> arrMcItem;
    std::shared_ptr<kite::TextField> tfText;
    std::shared_ptr<kite::Container> imgQrcode;
    int typeId = 0;
    int maxNum = 0;
    std::shared_ptr<kite::AssetManager> sAssets;
    bool sAssetsFlag = false;
    std::shared_ptr<SlideManager> slide;
    /// The embedded font's name, taken at start-up.
    std::string fontName;

    std::shared_ptr<kite::MovieClip> mcBg, mcSd, mcIcon, mcReturn, mcMenu, mcPlay;

private:
    /// The menu clip's per-frame listener, subscribed once.
    kite::EventListenerId _menuFrameId = 0;
    /// The long-press timer of the sound button, while a press is held on it.
    kite::TimerId _soundPressTimer = 0;
    /// Global y of the last touch begin on a menu item.
    double _touchMenuY = 0;
    /// Counts pronunciations, moves and taps on the deck; an English follow-up made under another count
    /// is stale and does nothing.
    int _pronunciation = 0;
    /// Back from page 3 to 5: the leaving page chains into page 1's return instead of its neighbour's.
    bool _returnToFirst = false;
    bool coveredByBox() const;
    // Start-up, part by part.
    void showQrcode();
    void showVersionLine();
    void startSoundButton();
    void hideDeckButtons();
    void startMenu();
    void listenForItemsAndDecorations();
    /// A touch listener that calls `method` while the screen lives.
    TouchListener handler(void (MainUI::*method)(kite::TouchEvent&));
    void cancelFollowUp();
    /// Whether card `index` is being said now (a word sounding or the gap between the two).
    bool speaking(int index) const;
    /// Between stop() and resume(): covered by a box or the application in the background.
    bool _stopped = false;
    /// Loop time at which the last move (or card 1's entry) comes to rest.
    double _restAt = 0;
    /// The card last said by playCardMp3, and the loop time until which it counts as being said.
    int _speakingCard = 0;
    double _speakingUntil = 0;
    bool _playFocused = false;
    std::unique_ptr<TVButton> _playButton;
    /// Cards built before their picture was loaded: card id → the holder the picture goes into.
    std::map<int, std::weak_ptr<kite::Container>> _waitingPictures;
    /// The card's gloss as the deck's pictures take it into their pixels, read once from the overlay's
    /// art (readCardGloss); null until then, or when it cannot be read.
    std::shared_ptr<const CardGloss> _cardGloss;
    /// Reads the card's gloss unless it is held: a read-back from the GPU that waits for the frames under
    /// way, so it is done when the menu comes to rest rather than on the way to the deck.
    void readCardGloss();
    /// Whether the deck's pictures have the card's gloss laid into their pixels (set as the load starts,
    /// when the gloss's pixels could be read): a card showing its picture then leaves its overlay undrawn.
    bool _glossInPictures = false;
    /// Card contents alive in the carousel, with their carousel positions.
    std::map<const kite::DisplayObject*, int> _cardIndex;
    /// Cards of the category in carousel order (their numbers from 1), set when the deck is shown.
    std::vector<int> _deckCards;
    /// Cards in the category's catalogue, counted when its load starts.
    int _categorySize = 0;
    /// Asset names of the deck's files that could not be loaded ("101", "101_cn").
    std::set<std::string> _lostFiles;
    bool lost(const std::string& name) const { return _lostFiles.contains(name); }
    /// A file of the deck that gave nothing: traced, told on the events channel, remembered; a live card
    /// showing that picture gets the pane in its place.
    void onCardFileSkipped(const kite::AssetManager::Skipped& skipped);
    /// How far the load has come towards showing: a card is settled once each of its files has loaded
    /// or failed, and can be shown when one of them loaded.
    enum class Readiness { Wait, Show, Nothing };
    Readiness readiness() const;
    bool settled(int card) const;
    bool showable(int card) const;
    /// Shows the game's play button only while the deck has enough cards for a game.
    void refreshPlayButton();
    /// Holds decoded the pictures of the current card and of PICTURE_WINDOW cards on each side of it
    /// (the live cards, the one leaving, the next to come); the others keep only their files.
    void keepPictureWindow();
    /// Clips whose own animation plays once on a touch or hover and then rests on frame 1.
    void playItem(const std::shared_ptr<kite::MovieClip>& item);
    void playEffectIfSoundOn(const std::string& url);
    /// The focused category's name, stopping the one still sounding.
    void announceFocus();
    std::weak_ptr<MP3Player> _announcement;
    std::shared_ptr<kite::MovieClip> decoration(int n) const;
};

} // namespace velmi
