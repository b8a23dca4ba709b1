#pragma once

#include <map>
#include <string>

namespace velmi {

/// What the event-tracking facade needs from a game-analytics service. A binding to a real service
/// (a native extension on iOS and Android) implements it; none exists on desktop systems. Every
/// operation ignores its own failures.
class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    /// Starts (or resumes) the service.
    virtual void start(const std::string& appId, const std::string& channel) = 0;
    virtual void pause() = 0;
    /// The service's device identifier; the empty text when it cannot give one.
    virtual std::string deviceId() = 0;
    virtual void setAccount(const std::string& accountId) = 0;
    virtual void setAccountLevel(const std::string& accountId, int level) = 0;
    /// A custom event with a map of text keys and text values.
    virtual void customEvent(const std::string& eventId,
                             const std::map<std::string, std::string>& params) = 0;
    virtual void missionBegin(const std::string& missionId) = 0;
    virtual void missionCompleted(const std::string& missionId) = 0;
    virtual void missionFailed(const std::string& missionId, const std::string& cause) = 0;
    virtual void reward(int amount, const std::string& reason) = 0;
    virtual void use(const std::string& item, int count) = 0;
};

} // namespace velmi
