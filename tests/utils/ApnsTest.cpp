/*
 * Exercises push registration with a fake service that counts its calls and keeps the listeners it
 * is given, so a test can raise tokens and notifications itself. The manufacturer text decides
 * whether init() goes on at all, and the fake's styles and failSubscribe choose the path from
 * there. The registration state, the trace sink and the manufacturer are shared by the whole
 * process, so the fixture sets them up before each test and puts them back afterwards.
 */
#include "utils/Apns.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"

#include <gtest/gtest.h>

#include <stdexcept>

using velmi::Apns;
using velmi::PushService;
using velmi::PushTokenEvent;

namespace {

class FakePushService : public PushService {
public:
    std::vector<std::string> styles = {"alert", "badge", "sound"};
    int listens = 0;
    int subscribes = 0;
    bool failSubscribe = false;
    Listeners listeners;
    std::vector<std::string> subscribedStyles;

    std::vector<std::string> supportedStyles() override { return styles; }
    void listen(Listeners l) override {
        ++listens;
        listeners = std::move(l);
    }
    void subscribe(const velmi::PushSubscribeOptions& options) override {
        // Throws before counting, so subscribes counts successful subscriptions only.
        if (failSubscribe) throw std::runtime_error("no entitlement");
        ++subscribes;
        subscribedStyles = options.notificationStyles;
    }
};

class ApnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before a test can change it through onDevice(), so that TearDown() can restore the
        // real value.
        savedManufacturer = kite::Runtime::instance().capabilities().manufacturer;
        Apns::reset();
        Apns::setService(service);
        kite::setTraceSink([this](std::string_view line) { traces.emplace_back(line); });
    }
    void TearDown() override {
        // The sink refers to this fixture, so it must be removed before the fixture is destroyed.
        kite::setTraceSink(nullptr);
        Apns::reset();
        kite::Runtime::instance().capabilities().manufacturer = savedManufacturer;
    }
    void onDevice(const std::string& manufacturer) {
        kite::Runtime::instance().capabilities().manufacturer = manufacturer;
    }

    // Shared with Apns, while the test keeps its own pointer to read the counters. It stays valid
    // after setService(nullptr).
    std::shared_ptr<FakePushService> service = std::make_shared<FakePushService>();
    std::vector<std::string> tokens;
    Apns::TokenHandler handler = [this](const PushTokenEvent& e) { tokens.push_back(e.token); };
    std::vector<std::string> traces;
    std::string savedManufacturer;
};

TEST_F(ApnsTest, OffIosNothingIsAttached) {
    for (const char* m : {"Kite Linux", "Android TV", "Windows"}) {
        onDevice(m);
        Apns::init(handler);
        EXPECT_EQ(service->listens, 0) << m;
        EXPECT_EQ(service->subscribes, 0) << m;
        EXPECT_FALSE(Apns::hasInit());
    }
}

TEST_F(ApnsTest, OnIosSubscribesOnceAndHandsTokensOn) {
    onDevice("iOS 17.2");
    Apns::init(handler);
    // The second call changes nothing: both counters below stay at 1, so tokens are not handed on
    // twice.
    Apns::init(handler);
    EXPECT_TRUE(Apns::hasInit());
    EXPECT_EQ(service->listens, 1);
    EXPECT_EQ(service->subscribes, 1);
    std::vector<std::string> styles = {"alert", "badge", "sound"};
    EXPECT_EQ(service->subscribedStyles, styles);
    EXPECT_EQ(Apns::preferredStyles(), styles);

    service->listeners.token({"token", "aaa"});
    service->listeners.token({"token", "bbb"});
    EXPECT_EQ(tokens, (std::vector<std::string>{"aaa", "bbb"}));
    // Notifications and status events are only traced.
    service->listeners.notification({"notification", {{"msg", "hi"}}});
    // An error takes the status path and must not reach the token handler, so the count stays at
    // two.
    service->listeners.status({"error", "registration failed"});
    EXPECT_EQ(tokens.size(), 2u);
}

TEST_F(ApnsTest, NoSupportedStyleIsTracedAndNothingSubscribed) {
    onDevice("iOS 17.2");
    service->styles.clear();
    Apns::init(handler);
    Apns::setService(nullptr); // no notifier at all behaves the same
    Apns::init(handler);
    EXPECT_FALSE(Apns::hasInit());
    EXPECT_EQ(service->subscribes, 0);
    // One trace for the empty style list and one for the missing service.
    EXPECT_EQ(
        std::count(traces.begin(), traces.end(), "Remote Notifications not supported on this Platform !"), 2);
}

TEST_F(ApnsTest, FailedSubscriptionIsTracedAndMayBeTriedAgain) {
    onDevice("iOS 17.2");
    service->failSubscribe = true;
    Apns::init(handler);
    EXPECT_FALSE(Apns::hasInit());
    ASSERT_FALSE(traces.empty());
    EXPECT_NE(traces.back().find("no entitlement"), std::string::npos);
    service->failSubscribe = false;
    // The failed attempt left hasInit() false, which is why this call is not ignored as a repeat.
    Apns::init(handler);
    EXPECT_TRUE(Apns::hasInit());
    EXPECT_EQ(service->subscribes, 1);
}

// Text of up to six characters is hidden completely, since showing six of them would reveal the
// whole. With "abcdefg" the first six appear and the mark stands for the rest.
TEST(Apns, ShortenShowsSixCharactersAtMost) {
    EXPECT_EQ(Apns::shorten(""), "");
    EXPECT_EQ(Apns::shorten("abc"), "…");
    EXPECT_EQ(Apns::shorten("abcdef"), "…");
    EXPECT_EQ(Apns::shorten("abcdefg"), "abcdef…");
    EXPECT_EQ(Apns::shorten(std::string(64, 'f')), "ffffff…");
    // Eight characters of three bytes each make 24 bytes. The cut falls after six characters,
    // which is byte 18, and not after byte 6.
    EXPECT_EQ(Apns::shorten("令牌令牌令牌令牌"), "令牌令牌令牌…"); // whole characters, not bytes
}

} // namespace
