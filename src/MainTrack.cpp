// Main's part of the server link: the start-up report, its reply and the push token.

#include "Main.h"

#include "models/ChargeVI.h"
#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "utils/AMF.h"
#include "utils/Apns.h"
#include "utils/App.h"
#include "utils/AppData.h"

#include <cstdio>

namespace velmi {

namespace {

// A density as plain decimal text: 96 as "96", 320.5 as "320.5".
std::string decimalText(double value) {
    // The %.15g format drops trailing zeros and hides binary rounding, so 0.1 prints as "0.1". Its
    // longest result has 22 characters, which fits the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace

void Main::traceDevice() {
    const auto& caps = kite::Runtime::instance().capabilities();
    // The callback holds only a weak reference, so a pending call does not keep Main alive, and a
    // reply that comes after Main is gone is dropped.
    std::weak_ptr<Main> weak = weak_from_this();
    // The arguments go by position. Without a stored push token an empty text takes its place, so
    // the later ones do not shift.
    AMF::call(AMF::V1_TRACK,
              [weak](const kite::amf::Value& result) {
                  if (auto self = weak.lock()) self->onTrack(result);
              },
              nullptr,
              {App::GAME_UID(), App::DEVICE_UID(), caps.platformCode, App::CHANNEL, App::VERSION_NUMBER(),
               App::TDID(), AMFConnection::secret(App::APNS().value_or("")), decimalText(caps.screenDpi),
               caps.manufacturer, caps.os, caps.language, caps.screenWidth, caps.screenHeight});
}

void Main::onTrack(const kite::amf::Value& result) {
    const ChargeVI* reply = result.as<ChargeVI>();
    if (!reply) {
        kite::trace("start-up report: the reply is no", "DV.ChargeUI;", "nothing kept");
        return;
    }
    auto& settings = AppData::settings();
    settings.set(AppData::QUILLAN_ICON_TEST_KEY, reply->Status);
    settings.set(AppData::QUILLAN_QRCODE_KEY, reply->TVStatus);
    // An absent SID is stored as null, which replaces one kept from an earlier reply.
    settings.set(AppData::QUILLAN_SID_KEY,
                 reply->SID ? kite::amf::Value(*reply->SID) : kite::amf::Value(nullptr));
    AppData::save();
}

void Main::onApnsToken(const PushTokenEvent& event) {
    // The trace and the event get the shortened token; the full one goes only to App::setAPNS.
    std::string shown = Apns::shorten(event.token);
    kite::trace("push", event.type, shown);
    kite::EventLog::emit("apns.token", {{"token", shown}});
    App::setAPNS(event.token);
}

} // namespace velmi
