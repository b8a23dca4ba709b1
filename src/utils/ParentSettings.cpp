/*
 * Turns each choice of the parents into a stored value and back. Getters read through stored() and
 * setters write through store(), both on one shared group, so no choice is cached here. Text
 * choices are compared with the very words their setters write, so a word must change in both.
 */
#include "utils/ParentSettings.h"

#include "utils/App.h"
#include "utils/SettingsGroup.h"

#include <algorithm>
#include <string>

namespace velmi {

namespace {

const SettingsGroup& group() {
    static const SettingsGroup choices(ParentSettings::KEY);
    return choices;
}

const kite::amf::Value& stored(std::string_view name) {
    return group().get(name);
}

// Writes one choice and saves at once.
void store(std::string_view name, kite::amf::Value value) {
    group().set(name, std::move(value));
}

bool isStagePercent(int percent) {
    return std::find(ParentSettings::STAGE_PERCENTS.begin(), ParentSettings::STAGE_PERCENTS.end(), percent) !=
           ParentSettings::STAGE_PERCENTS.end();
}

// A value that is not text becomes "", which matches none of the words compared, so the callers
// fall to their defaults.
std::string text(std::string_view name) {
    const auto& v = stored(name);
    return v.isString() ? v.asString() : std::string();
}

} // namespace

bool ParentSettings::showPinyin() {
    return stored(PINYIN).asBool(false);
}
void ParentSettings::setShowPinyin(bool show) {
    store(PINYIN, show);
}

ParentSettings::Language ParentSettings::firstLanguage() {
    return text(FIRST) == "en" ? Language::English : Language::Chinese;
}
void ParentSettings::setFirstLanguage(Language language) {
    store(FIRST, language == Language::English ? "en" : "cn");
}

ParentSettings::Pronounce ParentSettings::pronounce() {
    std::string mode = text(PRONOUNCE);
    if (mode == "always") return Pronounce::Always;
    if (mode == "never") return Pronounce::Never;
    return Pronounce::WithMusic;
}
void ParentSettings::setPronounce(Pronounce mode) {
    store(PRONOUNCE, mode == Pronounce::Always ? "always" : mode == Pronounce::Never ? "never" : "music");
}

int ParentSettings::stagePercent() {
    const auto& v = stored(STAGE);
    // Two checks lead to 100: one for a value that is not a number, the next for an unlisted
    // number such as 97.
    int percent = v.isNumber() ? v.asInt(STAGE_PERCENTS[0]) : STAGE_PERCENTS[0];
    return isStagePercent(percent) ? percent : STAGE_PERCENTS[0];
}
void ParentSettings::setStagePercent(int percent) {
    store(STAGE, isStagePercent(percent) ? percent : STAGE_PERCENTS[0]);
}

bool ParentSettings::exitFocusNo() {
    return text(EXIT_FOCUS) == "no";
}
void ParentSettings::setExitFocusNo(bool no) {
    store(EXIT_FOCUS, no ? "no" : "yes");
}

bool ParentSettings::usageData() {
    const auto& v = stored(USAGE_DATA);
    // A stored false stays false; only a missing or non-boolean value takes the package's default.
    return v.isBool() ? v.asBool(true) : App::USAGE_DATA_DEFAULT();
}
// Only stores the choice. AppTrack::usageDataChanged() reads it back to start or pause the
// service, so call that afterwards.
void ParentSettings::setUsageData(bool on) {
    store(USAGE_DATA, on);
}

bool ParentSettings::autoPronounce(bool musicOn) {
    switch (pronounce()) {
    case Pronounce::Always:
        return true;
    case Pronounce::Never:
        return false;
    case Pronounce::WithMusic:
        break;
    }
    return musicOn;
}

} // namespace velmi
