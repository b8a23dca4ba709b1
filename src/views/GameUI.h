#pragma once

#include "platform/assets/AssetManager.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Container.h"
#include "views/FindGame.h"
#include "views/UI.h"

#include <array>
#include <memory>

namespace velmi {

/// The listen-and-find game ("找一找"), a box over the card deck. Each round shows three pictures of the
/// category side by side and says the target word (the two languages in the parents' order, 200 ms
/// apart); the child picks with Left/Right and OK or a tap. Right: a cheer, the picture grows and, at a
/// first pick, the round's star fills; the next round follows after a short pause. Wrong: a soft
/// try-again sound, the picture shakes and the word is said again. After five rounds the stars are
/// shown, the best result is kept (GameScores) and the box closes back to the card; Back closes it at
/// any time. Each step is on the events channel: "game.start", "game.round", "game.pick", "game.end".
/// A card whose picture (or, for the round's target, both words) does not load is left out and the round
/// dealt again ("game.card.fail" names the file); with fewer than three cards left the game gives up
/// ("game.fail") and closes.
///
///     UIDirector::openBox(UIClass::of<GameUI>(), {{"type", 4}, {"max", 18}});
class GameUI : public UI {
public:
    /// The pause after a right pick before the next round, and how long the results stay.
    static constexpr double NEXT_ROUND_MS = 1600;
    static constexpr double RESULTS_MS = 2600;

    std::vector<std::string> urls() const override {
        return {appFile("assets/ui/{0}/game"), appFile("assets/sound/a_cheer.mp3"),
                appFile("assets/sound/a_retry.mp3")};
    }
    std::string swfName() const override { return "game"; }
    std::string uiName() const override { return "找一找"; }

    /// Reads "type" (the category), "max" (its number of cards), "cards" (the ids to play with, when
    /// not every card of 1 to max can be shown) and, for tests, "seed".
    void varmap(const Vars& vars) override;
    void bind() override;
    void startup() override;
    void shutdown() override;
    void onTVLeft() override;
    void onTVRight() override;
    void onTVUp() override {}
    void onTVDown() override {}
    void onTVBack() override;
    void onTVMenu() override {}

    const FindGame& game() const { return *_game; }
    /// The picture holders, left to right, and the card each shows this round.
    const std::array<std::shared_ptr<kite::Container>, FindGame::CHOICES>& holders() const {
        return _holders;
    }
    int cardAt(int slot) const { return _shown[slot]; }
    /// Picks the picture in `slot` (0..2), as a tap or OK on it does.
    void pick(int slot);
    /// Says the round's word again.
    void sayTarget();

private:
    void startRound();
    /// Loads the open round's files; showRound follows.
    void loadRound();
    /// Too few cards for a round: traced, "game.fail" on the events channel, and the box closes.
    void giveUp();
    void showRound();
    void finish();
    void keepStarsClearOfSlots();
    void after(double ms, void (GameUI::*step)());
    std::shared_ptr<GameUI> selfGame() { return std::static_pointer_cast<GameUI>(self()); }

    int _type = 0, _max = 0;
    std::vector<int> _given;
    std::uint32_t _seed = 0;
    std::unique_ptr<FindGame> _game = std::make_unique<FindGame>(std::vector<int>{}, 0);
    std::shared_ptr<kite::AssetManager> _roundAssets;
    std::shared_ptr<kite::Container> _pictures;
    std::array<std::shared_ptr<kite::Container>, FindGame::CHOICES> _holders;
    std::array<int, FindGame::CHOICES> _shown{};
    std::vector<std::shared_ptr<kite::MovieClip>> _stars;
    kite::TimerId _timer = 0;
    bool _busy = false; ///< between a right pick and the next round: picks count for nothing
};

} // namespace velmi
