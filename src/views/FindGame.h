#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace velmi {

/// The rules of one listen-and-find game over the cards of a category, apart from how it looks.
/// Each round has a target and three choices: the target and two other cards, in random order. The five
/// targets are five different cards when the category has at least five; with three or four, a target
/// is never the same as the round before. A wrong pick leaves the round open (the target stays
/// until it is found); the right pick ends it, with a star when it was the round's first pick.
/// Five rounds make a game.
///
///     FindGame game({401, 402, 403, 404}, seed);
///     while (game.nextRound()) { show(game.choices()); ... game.pick(id); }
///     int stars = game.stars();
class FindGame {
public:
    static constexpr int ROUNDS = 5;
    static constexpr int CHOICES = 3;

    /// `cards`: the card ids of the category (at least CHOICES distinct ids make a game).
    FindGame(std::vector<int> cards, std::uint32_t seed);

    /// Whether there are enough cards to play.
    bool playable() const { return _cards.size() >= CHOICES; }
    /// Starts the next round; false once the game is over (or cannot be played) or the current round
    /// is still open.
    bool nextRound();
    /// 1..ROUNDS once started, 0 before.
    int round() const { return _round; }
    int target() const { return _target; }
    const std::vector<int>& choices() const { return _choices; }
    /// A pick of `card` in the open round: true when it is the target (the round ends then). A pick
    /// outside the round's choices, or with no round open, counts for nothing and returns false.
    bool pick(int card);
    bool roundOpen() const { return _open; }
    /// Wrong picks in the current round so far.
    int misses() const { return _misses; }
    /// Rounds won at the first pick.
    int stars() const { return _stars; }
    /// Every round played and found.
    bool finished() const { return _round == ROUNDS && !_open; }
    /// Leaves `card` out from now on (its picture or its words cannot be had). An open round that offers
    /// it is dealt again under the same number, its misses forgotten; when too few cards are left for a
    /// round, none is open afterwards and the game is no longer playable.
    void drop(int card);
    /// The cards still in the game.
    const std::vector<int>& cards() const { return _cards; }

private:
    std::vector<int> _cards;
    std::mt19937 _random;
    std::vector<int> _choices;
    int _round = 0;
    int _target = 0;
    std::vector<int> _targets; ///< every round's target so far
    int _misses = 0;
    int _stars = 0;
    bool _open = false;
};

} // namespace velmi
