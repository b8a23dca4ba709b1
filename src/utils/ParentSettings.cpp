#include "utils/ParentSettings.h"

#include "platform/amf/Dictionary.h"
#include "utils/App.h"
#include "utils/AppData.h"

#include <string>

namespace velmi {

namespace {

const kite::amf::Value& stored(std::string_view name) {
    const kite::amf::Value& group = AppData::settings().get(std::string(ParentSettings::KEY));
    static const kite::amf::Value none;
    if (!group.isDictionary()) return none;
    return group.asDictionary().get(std::string(name));
}

// Writes one choice into the group (made when absent or not a dictionary) and saves at once.
void store(std::string_view name, kite::amf::Value value) {
    auto& settings = AppData::settings();
    const kite::amf::Value& old = settings.get(std::string(ParentSettings::KEY));
    kite::amf::Dictionary group = old.isDictionary() ? old.asDictionary() : kite::amf::Dictionary{};
    group.set(std::string(name), std::move(value));
    settings.set(std::string(ParentSettings::KEY), std::move(group));
    AppData::save();
}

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
    int percent = v.isNumber() ? v.asInt(100) : 100;
    return percent == 95 || percent == 90 ? percent : 100;
}
void ParentSettings::setStagePercent(int percent) {
    store(STAGE, percent == 95 || percent == 90 ? percent : 100);
}

bool ParentSettings::exitFocusNo() {
    return text(EXIT_FOCUS) == "no";
}
void ParentSettings::setExitFocusNo(bool no) {
    store(EXIT_FOCUS, no ? "no" : "yes");
}

bool ParentSettings::usageData() {
    const auto& v = stored(USAGE_DATA);
    return v.isBool() ? v.asBool(true) : App::USAGE_DATA_DEFAULT();
}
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
