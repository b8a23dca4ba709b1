#include "utils/AppTrack.h"

#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "utils/ParentSettings.h"

namespace velmi {

namespace {

std::shared_ptr<AnalyticsService>& serviceSlot() {
    static std::shared_ptr<AnalyticsService> service;
    return service;
}
std::string storedAppId;
std::string storedChannel;
bool initialised = false; // init has run: usageDataChanged may start the service

// Reports a facade call; `reached` says whether a service got it.
void report(const char* call, nlohmann::json args, bool reached) {
    if (!kite::EventLog::enabled()) return;
    nlohmann::json fields = {{"call", call}, {"reached", reached}};
    // The arguments land beside `call` and `reached`, so an argument with either of those names
    // would overwrite it.
    for (auto& [key, value] : args.items())
        fields[key] = value;
    kite::EventLog::emit("analytics", std::move(fields));
}

// The service to talk to, or nullptr on an unsupported system or without a binding.
AnalyticsService* reachable() {
    // The pointer does not own the service; the slot keeps it alive, so it must not be held across
    // a setService() call.
    return AppTrack::isSupported() ? serviceSlot().get() : nullptr;
}

} // namespace

void AppTrack::setService(std::shared_ptr<AnalyticsService> service) {
    serviceSlot() = std::move(service);
}
const std::shared_ptr<AnalyticsService>& AppTrack::service() {
    return serviceSlot();
}

bool AppTrack::isSupported() {
    // The search is case-sensitive and matches anywhere in the text: "Android Linux" passes,
    // "android" does not.
    const std::string& m = kite::Runtime::instance().capabilities().manufacturer;
    return m.find("iOS") != std::string::npos || m.find("Android") != std::string::npos;
}

bool AppTrack::allowed() {
    return !kite::Runtime::instance().capabilities().offline && ParentSettings::usageData();
}

void AppTrack::usageDataChanged() {
    auto* s = reachable();
    if (!s || !initialised) return;
    if (allowed()) {
        s->start(storedAppId, storedChannel);
        s->setAccount(s->deviceId());
    } else {
        s->pause();
    }
}

std::string AppTrack::deviceId() {
    // Without a service the settings are not even read.
    auto& s = serviceSlot();
    return s && allowed() ? s->deviceId() : std::string();
}

void AppTrack::init(const std::string& appId, const std::string& channel) {
    storedAppId = appId;
    storedChannel = channel;
    initialised = true;
    if (!allowed()) return; // usage data off: nothing is reported or sent
    auto* s = reachable();
    report("init", {{"appId", appId}, {"channel", channel}}, s != nullptr);
    if (!s) return;
    s->start(storedAppId, storedChannel);
    s->setAccount(s->deviceId());
}

void AppTrack::toggle(bool active) {
    if (!allowed()) return; // usage data off: nothing is reported or sent
    auto* s = reachable();
    report("toggle", {{"active", active}}, s != nullptr);
    if (!s) return;
    if (active) {
        s->start(storedAppId, storedChannel);
        s->setAccount(s->deviceId());
    } else {
        s->pause();
    }
}

void AppTrack::trackEvent(const std::string& eventId, const std::string& label) {
    if (!allowed()) return; // usage data off: nothing is reported or sent
    auto* s = reachable();
    report("trackEvent", {{"eventId", eventId}, {"label", label}}, s != nullptr);
    if (s) s->customEvent(eventId, {{eventId, label}});
}

void AppTrack::onMissionBegin(const std::string& missionId) {
    if (!allowed()) return; // usage data off: nothing is reported or sent
    auto* s = reachable();
    report("onMissionBegin", {{"missionId", missionId}}, s != nullptr);
    if (s) s->missionBegin(missionId);
}

void AppTrack::onMissionCompleted(const std::string& missionId) {
    if (!allowed()) return; // usage data off: nothing is reported or sent
    auto* s = reachable();
    report("onMissionCompleted", {{"missionId", missionId}}, s != nullptr);
    if (s) s->missionCompleted(missionId);
}

void AppTrack::onMissionFailed(const std::string& missionId, const std::string& cause) {
    if (!allowed()) return; // usage data off: nothing is reported or sent
    auto* s = reachable();
    report("onMissionFailed", {{"missionId", missionId}, {"cause", cause}}, s != nullptr);
    if (s) s->missionFailed(missionId, cause);
}

void AppTrack::onLevelUp(int level) {
    if (!allowed()) return; // usage data off: nothing is reported or sent
    auto* s = reachable();
    report("onLevelUp", {{"level", level}}, s != nullptr);
    if (!s) return;
    std::string account = s->deviceId();
    s->setAccount(account);
    s->setAccountLevel(account, level);
}

void AppTrack::onReward(int amount, const std::string& reason) {
    if (!allowed()) return; // usage data off: nothing is reported or sent
    auto* s = reachable();
    report("onReward", {{"amount", amount}, {"reason", reason}}, s != nullptr);
    if (s) s->reward(amount, reason);
}

void AppTrack::onUse(const std::string& item, int count) {
    if (!allowed()) return; // usage data off: nothing is reported or sent
    auto* s = reachable();
    report("onUse", {{"item", item}, {"count", count}}, s != nullptr);
    if (s) s->use(item, count);
}

} // namespace velmi
