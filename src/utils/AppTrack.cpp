/*
 * Forwards analytics calls to one installed service, held in a slot that all functions share. Each
 * operation asks reachable() for the service, reports the call, and only then forwards it, so an
 * event is emitted even when no service gets the call. toggle(true) restarts with the id and
 * channel that init() stored, so init() has to reach a service first.
 */
#include "utils/AppTrack.h"

#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"

namespace velmi {

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
// The reference lets setService() replace the content.
std::shared_ptr<AnalyticsService>& serviceSlot() {
    static std::shared_ptr<AnalyticsService> service;
    return service;
}
// Both stay empty until init() reaches a service; an init() that reaches none leaves them
// unchanged.
std::string storedAppId;
std::string storedChannel;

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

std::string AppTrack::deviceId() {
    // Goes to the slot directly, without the system test of reachable() and without an event.
    auto& s = serviceSlot();
    return s ? s->deviceId() : std::string();
}

void AppTrack::init(const std::string& appId, const std::string& channel) {
    auto* s = reachable();
    report("init", {{"appId", appId}, {"channel", channel}}, s != nullptr);
    if (!s) return;
    storedAppId = appId;
    storedChannel = channel;
    s->start(storedAppId, storedChannel);
    s->setAccount(s->deviceId());
}

void AppTrack::toggle(bool active) {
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
    auto* s = reachable();
    report("trackEvent", {{"eventId", eventId}, {"label", label}}, s != nullptr);
    // The event id doubles as the parameter's key: id "a" with label "b" sends event "a" with
    // {"a": "b"}.
    if (s) s->customEvent(eventId, {{eventId, label}});
}

void AppTrack::onMissionBegin(const std::string& missionId) {
    auto* s = reachable();
    report("onMissionBegin", {{"missionId", missionId}}, s != nullptr);
    if (s) s->missionBegin(missionId);
}

void AppTrack::onMissionCompleted(const std::string& missionId) {
    auto* s = reachable();
    report("onMissionCompleted", {{"missionId", missionId}}, s != nullptr);
    if (s) s->missionCompleted(missionId);
}

void AppTrack::onMissionFailed(const std::string& missionId, const std::string& cause) {
    auto* s = reachable();
    report("onMissionFailed", {{"missionId", missionId}, {"cause", cause}}, s != nullptr);
    if (s) s->missionFailed(missionId, cause);
}

void AppTrack::onLevelUp(int level) {
    auto* s = reachable();
    report("onLevelUp", {{"level", level}}, s != nullptr);
    if (!s) return;
    // Read once, so that both calls below name the same account.
    std::string account = s->deviceId();
    s->setAccount(account);
    s->setAccountLevel(account, level);
}

void AppTrack::onReward(int amount, const std::string& reason) {
    auto* s = reachable();
    report("onReward", {{"amount", amount}, {"reason", reason}}, s != nullptr);
    if (s) s->reward(amount, reason);
}

void AppTrack::onUse(const std::string& item, int count) {
    auto* s = reachable();
    report("onUse", {{"item", item}, {"count", count}}, s != nullptr);
    if (s) s->use(item, count);
}

} // namespace velmi
