#pragma once

#include "utils/PushService.h"

#include <functional>
#include <memory>
#include <string>

namespace velmi {

/// Registration for remote push notifications, once per process and only on iOS (by the runtime's
/// manufacturer text). Token events go to the handler given to init (start-up stores the token with
/// App::setAPNS); notifications and status events are only traced. Elsewhere, or without a push
/// service, nothing is registered and no token ever arrives.
///
///     Apns::init([](const PushTokenEvent& e) { App::setAPNS(e.token); });
class Apns {
public:
    using TokenHandler = std::function<void(const PushTokenEvent&)>;

    Apns() = delete;

    /// The platform's remote notifier; none by default (tests install a fake).
    static void setService(std::shared_ptr<PushService> service);
    /// Subscribes with the styles "alert", "badge" and "sound". Does nothing off iOS, after a successful
    /// earlier call, or when the notifier supports no style (traced). A failing subscription is traced and
    /// may be tried again.
    static void init(TokenHandler tokenHandler);
    /// Whether a subscription has been made in this process.
    static bool hasInit();
    /// The styles asked for by the subscription (empty before one).
    static const std::vector<std::string>& preferredStyles();
    /// A secret shortened for traces and logs: its first 6 characters and "…"; a secret of 6 characters
    /// or fewer gives "…" alone, and "" stays "".
    static std::string shorten(const std::string& secret);
    /// Back to the state of a fresh process, without a service; for tests.
    static void reset();

private:
    static bool isSupported();
    static void notificationHandler(const PushNotificationEvent& event);
    static void statusHandler(const PushStatusEvent& event);
};

} // namespace velmi
