/*
 * Reads and writes single members of a dictionary nested under one key of the application's
 * settings.
 */
#include "utils/SettingsGroup.h"

#include "platform/amf/Dictionary.h"
#include "utils/AppData.h"

#include <utility>

namespace velmi {

const kite::amf::Value& SettingsGroup::get(const kite::amf::Value& member) const {
    // Static because a reference to it is returned and must outlive the call.
    static const kite::amf::Value none;
    const kite::amf::Value& group = AppData::settings().get(_key);
    return group.isDictionary() ? group.asDictionary().get(member) : none;
}

void SettingsGroup::set(kite::amf::Value member, kite::amf::Value value) const {
    auto& settings = AppData::settings();
    const kite::amf::Value& old = settings.get(_key);
    // The write below replaces the whole group, so starting empty would drop its other members.
    kite::amf::Dictionary group = old.isDictionary() ? old.asDictionary() : kite::amf::Dictionary{};
    group.set(std::move(member), std::move(value));
    settings.set(_key, std::move(group));
    AppData::save();
}

} // namespace velmi
