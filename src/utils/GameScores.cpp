/*
 * Reads and raises a category's best star count through one shared settings group, clamping on
 * both sides.
 */
#include "utils/GameScores.h"

#include "utils/SettingsGroup.h"

#include <algorithm>
#include <string>

namespace velmi {

namespace {
const SettingsGroup& group() {
    static const SettingsGroup scores(GameScores::KEY);
    return scores;
}
} // namespace

int GameScores::best(int type) {
    const kite::amf::Value& stars = group().get(type);
    return stars.isNumber() ? std::clamp(stars.asInt(0), 0, MAX_STARS) : 0;
}

bool GameScores::record(int type, int stars) {
    stars = std::clamp(stars, 0, MAX_STARS);
    // A tie writes nothing, and neither does 0 stars in a category never played.
    if (stars <= best(type)) return false;
    group().set(type, stars);
    return true;
}

} // namespace velmi
