/*
 * Keeps one settings dictionary in memory, filled on first access from the settings file or with
 * defaults, and writes it back on request. Callers change it through the returned reference, so
 * their changes reach the disk only when a save follows.
 */
#include "utils/AppData.h"

#include "platform/core/EventLog.h"
#include "utils/AppFile.h"

#include <optional>

namespace velmi {

namespace {

// An empty optional means nothing has been loaded yet, unlike a loaded dictionary without entries;
// save() relies on this to leave a file alone that was never read.
std::optional<kite::amf::Dictionary>& held() {
    static std::optional<kite::amf::Dictionary> dictionary;
    return dictionary;
}

} // namespace

kite::amf::Dictionary& AppData::settings() {
    auto& dictionary = held();
    if (dictionary) return *dictionary;
    auto file = AppFile::cacheFile(APP_DATA_FILE);
    if (auto stored = AppFile::load(file); stored && stored->isDictionary()) {
        dictionary = stored->asDictionary();
    } else {
        dictionary.emplace();
        dictionary->set(BACKGROUND_MP3_KEY, true);
        // Written behind: the start does not wait for the disk, and a later save lands after it.
        AppFile::saveBehind(file, kite::amf::Value(*dictionary));
    }
    return *dictionary;
}

void AppData::save() {
    const auto& dictionary = held();
    if (!dictionary) return;
    kite::amf::Value value(*dictionary);
    std::string error;
    const bool ok = AppFile::save(AppFile::cacheFile(APP_DATA_FILE), value, &error);
    nlohmann::json fields = {{"settings", value.toJson()}, {"ok", ok}};
    if (!ok) fields["error"] = error;
    kite::EventLog::emit("settings.save", std::move(fields));
}

void AppData::resetForTests() {
    held().reset();
}

} // namespace velmi
