/*
 * Exercises the static AppTrack calls against a fake service that writes each forwarded call down
 * as one line of text, so a test can compare content and order in a single vector. The fixture
 * resets the runtime and installs the fake, then each test sets the manufacturer, which decides
 * whether calls are forwarded. The last test adds two further conditions, the parents' usage data
 * setting and the offline capability. AppTrack keeps its service and start arguments between
 * calls, so the order of calls within a test matters.
 */
#include "utils/AppTrack.h"

#include "StorageDirs.h"

#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "utils/AppData.h"
#include "utils/ParentSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmi;

namespace {

// Records every call in one line of text.
class FakeAnalytics : public AnalyticsService {
public:
    std::vector<std::string> calls;
    std::string id = "TD-1";
    std::map<std::string, std::string> lastParams;

    void start(const std::string& appId, const std::string& channel) override {
        calls.push_back("start " + appId + " " + channel);
    }
    void pause() override { calls.push_back("pause"); }
    // Leaves no line in calls, so an empty list does not prove that the identifier went unread;
    // tests check the returned value instead.
    std::string deviceId() override { return id; }
    void setAccount(const std::string& a) override { calls.push_back("account " + a); }
    void setAccountLevel(const std::string& a, int level) override {
        calls.push_back("level " + a + " " + std::to_string(level));
    }
    void customEvent(const std::string& e, const std::map<std::string, std::string>& p) override {
        calls.push_back("event " + e);
        // Overwritten by each event, so only the parameters of the latest one can be checked.
        lastParams = p;
    }
    void missionBegin(const std::string& m) override { calls.push_back("begin " + m); }
    void missionCompleted(const std::string& m) override { calls.push_back("completed " + m); }
    void missionFailed(const std::string& m, const std::string& c) override {
        calls.push_back("failed " + m + " " + c);
    }
    void reward(int amount, const std::string& r) override {
        // No space is put between amount and text: 5 and "star" give "reward 5star".
        calls.push_back("reward " + std::to_string(amount) + r);
    }
    void use(const std::string& item, int n) override { calls.push_back("use " + item + std::to_string(n)); }
};

class AppTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        kite::Runtime::instance().reset();
        fake = std::make_shared<FakeAnalytics>();
        AppTrack::setService(fake);
    }
    void TearDown() override {
        // The service is held statically and would otherwise stay installed for the next test.
        AppTrack::setService(nullptr);
        kite::Runtime::instance().reset();
    }
    void manufacturer(const std::string& m) { kite::Runtime::instance().capabilities().manufacturer = m; }
    std::shared_ptr<FakeAnalytics> fake;
};

} // namespace

TEST_F(AppTrackTest, DesktopReachesNoService) {
    manufacturer("Kite Linux");
    AppTrack::init("APP", "TOLVERA");
    AppTrack::toggle(false);
    AppTrack::toggle(true);
    AppTrack::trackEvent("加载UI", "开始加载主界面");
    AppTrack::onMissionBegin("分类:1");
    AppTrack::onMissionCompleted("分类:1");
    AppTrack::onLevelUp(2);
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_FALSE(AppTrack::isSupported());
}

TEST_F(AppTrackTest, SupportedSystemsByManufacturer) {
    // The match is case-sensitive and accepts text after the system's name: "iOS 17" is supported,
    // "android" is not.
    for (auto [m, supported] : std::vector<std::pair<std::string, bool>>{
             {"Android Linux", true}, {"iOS 17", true}, {"Windows", false}, {"android", false}}) {
        manufacturer(m);
        EXPECT_EQ(AppTrack::isSupported(), supported) << m;
    }
}

TEST_F(AppTrackTest, InitToggleAndEventsOnAndroid) {
    manufacturer("Android Linux");
    AppTrack::init("8A3F", "TOLVERA");
    AppTrack::toggle(false);
    // toggle takes no application id or channel, so the second "start 8A3F TOLVERA" shows that the
    // values given to init are kept. The account is set again after each start.
    AppTrack::toggle(true);
    AppTrack::trackEvent("点击按扭", "停止背景音乐");
    EXPECT_EQ(fake->calls,
              (std::vector<std::string>{"start 8A3F TOLVERA", "account TD-1", "pause", "start 8A3F TOLVERA",
                                        "account TD-1", "event 点击按扭"}));
    // The event name also serves as the key of its single parameter.
    EXPECT_EQ(fake->lastParams, (std::map<std::string, std::string>{{"点击按扭", "停止背景音乐"}}));
}

TEST_F(AppTrackTest, MissionsAndTheRest) {
    manufacturer("iOS");
    AppTrack::onMissionBegin("分类:3");
    AppTrack::onMissionCompleted("分类:3");
    AppTrack::onMissionFailed("分类:3", "quit");
    // One call gives two entries, "account TD-1" and then "level TD-1 4", because the level is
    // reported for the account named by the device identifier.
    AppTrack::onLevelUp(4);
    AppTrack::onReward(5, "star");
    AppTrack::onUse("hint", 2);
    EXPECT_EQ(fake->calls,
              (std::vector<std::string>{"begin 分类:3", "completed 分类:3", "failed 分类:3 quit",
                                        "account TD-1", "level TD-1 4", "reward 5star", "use hint2"}));
}

// Unlike the reporting calls, deviceId does not depend on the manufacturer; without a service it
// gives an empty string.
TEST_F(AppTrackTest, DeviceIdIsAskedOnEverySystem) {
    manufacturer("Kite Linux");
    EXPECT_EQ(AppTrack::deviceId(), "TD-1");
    AppTrack::setService(nullptr);
    EXPECT_EQ(AppTrack::deviceId(), "");
}

TEST_F(AppTrackTest, UsageDataOffOrOfflineSendsAndReportsNothingAndTheSwitchActsAtOnce) {
    test::StorageDirs dirs;
    AppData::resetForTests();
    manufacturer("Android Linux");
    std::vector<nlohmann::json> events;
    // The sink refers to the local events vector, so it has to be removed before this test
    // returns.
    kite::EventLog::setSink([&](const nlohmann::json& e) { events.push_back(e); });
    // Run once for each blocking condition. Its init still matters when nothing is sent, since the
    // start expected at the end uses the id and channel given here.
    auto everything = [] {
        AppTrack::init("8A3F", "TOLVERA");
        AppTrack::toggle(false);
        AppTrack::toggle(true);
        AppTrack::trackEvent("点击按扭", "停止背景音乐");
        AppTrack::onMissionBegin("分类:1");
        AppTrack::onMissionCompleted("分类:1");
        AppTrack::onLevelUp(2);
    };

    ParentSettings::setUsageData(false);
    everything();
    EXPECT_EQ(AppTrack::deviceId(), "") << "the service's identifier is not asked for";
    EXPECT_TRUE(fake->calls.empty());

    // Usage data is allowed again, so that being offline is the only thing left to block the
    // calls. Changing the setting does not start the service by itself: calls is still empty
    // afterwards.
    ParentSettings::setUsageData(true);
    kite::Runtime::instance().capabilities().offline = true;
    everything();
    EXPECT_EQ(AppTrack::deviceId(), "");
    EXPECT_TRUE(fake->calls.empty());
    kite::Runtime::instance().capabilities().offline = false;
    // An event without a kind reads as "" and passes.
    for (const auto& e : events)
        EXPECT_NE(e.value("kind", ""), "analytics") << e.dump();

    // Switched on and off again in the parents' corner: the service starts and pauses at once.
    ParentSettings::setUsageData(true);
    AppTrack::usageDataChanged();
    ParentSettings::setUsageData(false);
    AppTrack::usageDataChanged();
    // Exactly three entries: on gives start and account, off gives pause, and the two blocked
    // rounds before added none.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"start 8A3F TOLVERA", "account TD-1", "pause"}));
    kite::EventLog::setSink(nullptr);
    AppData::resetForTests();
}
