// Main's part of the server link: the start-up report, its reply and the push token.

#include "Main.h"

#include "models/ChargeVI.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "utils/AMF.h"
#include "utils/Apns.h"
#include "utils/App.h"
#include "utils/AppData.h"
#include "utils/AppTrack.h"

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
    // With usage data off the report keeps what the server needs (the application, the device's own
    // identifier, platform, channel, version and the device facts) and leaves the analytics identifier
    // and the push token empty; the device identifier is then the one kept here, not the analytics one.
    const bool usageData = AppTrack::allowed();
    std::weak_ptr<Main> weak = weak_from_this();
    std::vector<AMFConnection::Argument> args = {
        App::GAME_UID(),
        App::DEVICE_UID(),
        caps.platformCode,
        App::CHANNEL,
        App::VERSION_NUMBER(),
        usageData ? App::TDID() : std::string(),
        AMFConnection::secret(usageData ? App::APNS().value_or("") : std::string()),
        decimalText(caps.screenDpi),
        caps.manufacturer,
        caps.os,
        caps.language,
        caps.screenWidth,
        caps.screenHeight};
    auto send = [weak, args = std::move(args)] {
        if (!weak.lock()) return;
        AMF::call(
            AMF::V1_TRACK,
            [weak](const kite::amf::Value& result) {
                if (auto self = weak.lock()) self->onTrack(result);
            },
            nullptr, args);
    };
    // A device identifier made at this start goes out only once it is on disk: a crash before that must
    // not leave the server with an identifier the next start does not have. Offline nothing goes out (the
    // report fails at once, as ever).
    if (caps.offline)
        send();
    else
        kite::whenFilesWritten(std::move(send));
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
    if (!AppTrack::allowed()) return; // switched off since the registration: the token is not kept
    std::string shown = Apns::shorten(event.token);
    kite::trace("push", event.type, shown);
    kite::EventLog::emit("apns.token", {{"token", shown}});
    App::setAPNS(event.token);
}

} // namespace velmi
