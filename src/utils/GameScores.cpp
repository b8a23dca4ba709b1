/*
 * Keeps the best stars per category in a dictionary nested in the shared settings; record()
 * compares through best() and saves only an improvement.
 */
#include "utils/GameScores.h"

#include "platform/amf/Dictionary.h"
#include "utils/AppData.h"

#include <algorithm>
#include <string>

namespace velmi {

int GameScores::best(int type) {
    const kite::amf::Value& group = AppData::settings().get(std::string(KEY));
    if (!group.isDictionary()) return 0;
    const kite::amf::Value& stars = group.asDictionary().get(type);
    // A stored value that is no number reads as 0, and one out of range is clamped.
    return stars.isNumber() ? std::clamp(stars.asInt(0), 0, MAX_STARS) : 0;
}

bool GameScores::record(int type, int stars) {
    stars = std::clamp(stars, 0, MAX_STARS);
    // An equal result is no new best, and 0 stars are never stored.
    if (stars <= best(type)) return false;
    auto& settings = AppData::settings();
    const kite::amf::Value& old = settings.get(std::string(KEY));
    kite::amf::Dictionary group = old.isDictionary() ? old.asDictionary() : kite::amf::Dictionary{};
    group.set(type, stars);
    settings.set(std::string(KEY), std::move(group));
    AppData::save();
    return true;
}

} // namespace velmi
