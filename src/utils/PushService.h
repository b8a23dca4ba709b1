#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmi {

/// The device token that the push service hands back after a subscription. The token is a secret of
/// the device: trace it only shortened (Apns::shorten).
struct PushTokenEvent {
    std::string type = "token";
    std::string token;
};

/// A received remote notification with its data.
struct PushNotificationEvent {
    std::string type = "notification";
    std::map<std::string, std::string> data;
};

/// A status report of the push service (for example a failed registration).
struct PushStatusEvent {
    std::string level;
    std::string code;
};

/// What the notification styles of a subscription are ("alert", "badge", "sound").
struct PushSubscribeOptions {
    std::vector<std::string> notificationStyles;
};

/// What push registration needs from the platform's remote notifier (the push-notification service of
/// iOS). A binding to the real service implements it; none exists on other systems.
class PushService {
public:
    struct Listeners {
        std::function<void(const PushTokenEvent&)> token;
        std::function<void(const PushNotificationEvent&)> notification;
        std::function<void(const PushStatusEvent&)> status;
    };

    virtual ~PushService() = default;
    /// The notification styles the device supports; empty when it supports none.
    virtual std::vector<std::string> supportedStyles() = 0;
    /// Where the notifier's token, notification and status events go from now on.
    virtual void listen(Listeners listeners) = 0;
    /// Subscribes for remote notifications; the token arrives later as a token event.
    virtual void subscribe(const PushSubscribeOptions& options) = 0;
};

} // namespace velmi
