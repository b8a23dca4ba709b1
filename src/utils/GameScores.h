#pragma once

#include <string_view>

namespace velmi {

/// The best result of the listen-and-find game per category, kept in the settings dictionary under
/// "findStars": a dictionary from the category number (an integer key) to the stars (0..5).
///
///     if (GameScores::record(4, stars)) ...;   // a new best for category 4, saved at once
///     int best = GameScores::best(4);          // 0 when never played
class GameScores {
public:
    GameScores() = delete;

    static constexpr std::string_view KEY = "findStars";
    static constexpr int MAX_STARS = 5;

    static int best(int type);
    /// Keeps `stars` when it beats the best so far (saving the settings at once); true if it did.
    static bool record(int type, int stars);
};

} // namespace velmi
