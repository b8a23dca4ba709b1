#pragma once

#include "utils/AnalyticsService.h"

#include <memory>
#include <string>

namespace velmi {

/// The application's one way to the analytics service: start and pause with the app, the device as
/// account, custom events (an event id with one label) and missions. On systems other than iOS and
/// Android (by the runtime's manufacturer text) every operation returns at once and no service is
/// reached. Nothing returns a result and no failure reaches the caller.
///
///     AppTrack::init(App::TD_APPID(), App::CHANNEL);
///     AppTrack::trackEvent("点击按扭", "停止背景音乐");
///
/// Every call is reported on the events channel as "analytics" with `call`, its arguments and
/// `reached` (whether a service was reached). While usage data is off (the parents' corner,
/// ParentSettings::usageData) or the runtime is offline, nothing is reported or sent, and the service is
/// not asked for its device identifier.
class AppTrack {
public:
    AppTrack() = delete;

    /// The service binding; none by default (tests install a fake).
    static void setService(std::shared_ptr<AnalyticsService> service);
    static const std::shared_ptr<AnalyticsService>& service();

    /// True when the manufacturer text contains "iOS" or "Android".
    static bool isSupported();
    /// Whether usage data may be sent: on in the parents' corner and the runtime not offline.
    static bool allowed();
    /// Follows a change of the usage-data choice at once: on starts the service (as toggle(true)), off
    /// pauses it, without reporting either.
    static void usageDataChanged();
    /// Stores the id and channel, starts the service, then names the device as the account.
    static void init(const std::string& appId, const std::string& channel);
    /// true: starts the service again with the stored id and channel and sets the account; false: pauses.
    static void toggle(bool active);
    /// A custom event whose parameter map has exactly one member: the event id with the label.
    static void trackEvent(const std::string& eventId, const std::string& label);
    static void onMissionBegin(const std::string& missionId);
    static void onMissionCompleted(const std::string& missionId);
    static void onMissionFailed(const std::string& missionId, const std::string& cause);
    /// Sets the account to the device identifier, then that account's level.
    static void onLevelUp(int level);
    static void onReward(int amount, const std::string& reason);
    static void onUse(const std::string& item, int count);

    /// The service's device identifier, asked on every system; "" without a service or while usage data
    /// is not allowed.
    static std::string deviceId();
};

} // namespace velmi
