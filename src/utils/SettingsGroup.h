#pragma once

#include "platform/amf/Value.h"

#include <string>
#include <string_view>

namespace velmi {

/// A dictionary of its own inside the settings dictionary, under one key: the parents' choices, the
/// game's best results. A member is read from it, or written into it and the settings saved at once. A
/// group that is missing or not a dictionary reads as empty and is made afresh by the first write; members
/// this version does not know are kept.
///
///     const SettingsGroup scores("findStars");
///     scores.set(4, 3);                     // saved
///     int best = scores.get(4).asInt(0);
class SettingsGroup {
public:
    explicit SettingsGroup(std::string_view key) : _key(key) {}

    /// The member's value; undefined when the group or the member is missing.
    const kite::amf::Value& get(const kite::amf::Value& member) const;
    void set(kite::amf::Value member, kite::amf::Value value) const;

private:
    std::string _key;
};

} // namespace velmi
