/*
 * Subscribes the process to push notifications through an installed service and keeps that service
 * and the outcome in one shared state. init() must come after setService(), since without a
 * service it only traces and returns. Token events go to the caller's handler, while notifications
 * and status events end in the trace. The shortening of secrets is independent of that state.
 */
#include "utils/Apns.h"

#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"

#include <exception>

namespace velmi {

namespace {

constexpr std::size_t SHOWN_CHARACTERS = 6;

struct State {
    std::shared_ptr<PushService> service;
    bool hasInit = false;
    std::vector<std::string> preferredStyles;
    PushSubscribeOptions subscribeOptions;
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
State& state() {
    static State s;
    return s;
}

} // namespace

void Apns::setService(std::shared_ptr<PushService> service) {
    state().service = std::move(service);
}

bool Apns::isSupported() {
    // Any manufacturer text that contains "iOS" counts, wherever it stands.
    return kite::Runtime::instance().capabilities().manufacturer.find("iOS") != std::string::npos;
}

bool Apns::hasInit() {
    return state().hasInit;
}
const std::vector<std::string>& Apns::preferredStyles() {
    return state().preferredStyles;
}

void Apns::init(TokenHandler tokenHandler) {
    if (!isSupported()) return;
    State& s = state();
    if (s.hasInit) return;
    // This copy keeps the service alive through the calls below, even if one of them leads to
    // setService() or reset().
    auto service = s.service;
    try {
        if (!service || service->supportedStyles().empty()) {
            kite::trace("Remote Notifications not supported on this Platform !");
            return;
        }
        s.preferredStyles = {"alert", "badge", "sound"};
        s.subscribeOptions.notificationStyles = s.preferredStyles;
        // Handlers are installed before subscribing, so a token delivered during subscribe()
        // already has a receiver.
        service->listen({std::move(tokenHandler), &Apns::notificationHandler, &Apns::statusHandler});
        service->subscribe(s.subscribeOptions);
        // Set only after both calls returned; an exception skips it, which is what lets a later
        // init() try again.
        s.hasInit = true;
        kite::EventLog::emit("apns.subscribe", {{"styles", s.preferredStyles}});
    } catch (const std::exception& e) {
        kite::trace("push registration failed:", e.what());
    }
}

void Apns::notificationHandler(const PushNotificationEvent& event) {
    kite::trace("push", event.type);
    for (const auto& [key, value] : event.data)
        kite::trace("  ", key, "=", value);
}

void Apns::statusHandler(const PushStatusEvent& event) {
    kite::trace("push status", event.level, event.code);
}

std::string Apns::shorten(const std::string& secret) {
    if (secret.empty()) return secret;
    // Count characters, not bytes, so a cut never splits a UTF-8 sequence.
    std::size_t chars = 0, cut = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. For "abcdefgh" the
        // cut falls at byte 6, giving "abcdef…"; for eight "é" of two bytes each it falls at byte
        // 12.
        if ((static_cast<unsigned char>(secret[i]) & 0xC0) == 0x80) continue;
        if (chars == SHOWN_CHARACTERS) cut = i;
        ++chars;
    }
    // Showing six characters of so short a secret would reveal all of it.
    if (chars <= SHOWN_CHARACTERS) return "…";
    return secret.substr(0, cut) + "…";
}

void Apns::reset() {
    state() = State{};
}

} // namespace velmi
