#include "views/FindGame.h"

#include <algorithm>

namespace velmi {

FindGame::FindGame(std::vector<int> cards, std::uint32_t seed) : _random(seed) {
    std::sort(cards.begin(), cards.end());
    cards.erase(std::unique(cards.begin(), cards.end()), cards.end());
    _cards = std::move(cards);
}

bool FindGame::nextRound() {
    if (!playable() || _open || _round >= ROUNDS) return false;
    // Five different words where the category has five cards; with fewer, only not the same twice in a row.
    std::vector<int> pool = _cards;
    if (pool.size() >= std::size_t(ROUNDS))
        for (int used : _targets)
            std::erase(pool, used);
    else if (_target)
        std::erase(pool, _target);
    int target = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(_random)];
    std::vector<int> others = _cards;
    std::erase(others, target);
    std::shuffle(others.begin(), others.end(), _random);
    _choices = {target};
    _choices.insert(_choices.end(), others.begin(), others.begin() + (CHOICES - 1));
    std::shuffle(_choices.begin(), _choices.end(), _random);
    _target = target;
    _targets.push_back(target);
    _misses = 0;
    _open = true;
    ++_round;
    return true;
}

void FindGame::drop(int card) {
    if (std::erase(_cards, card) == 0) return;
    if (!_open || std::find(_choices.begin(), _choices.end(), card) == _choices.end()) return;
    // The round is taken back and dealt anew from the cards that are left.
    _open = false;
    --_round;
    _targets.pop_back();
    _target = _targets.empty() ? 0 : _targets.back();
    _choices.clear();
    _misses = 0;
    nextRound();
}

bool FindGame::pick(int card) {
    if (!_open || std::find(_choices.begin(), _choices.end(), card) == _choices.end()) return false;
    if (card != _target) {
        ++_misses;
        return false;
    }
    if (_misses == 0) ++_stars;
    _open = false;
    return true;
}

} // namespace velmi
