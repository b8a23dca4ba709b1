/*
 * Runs the device report of start-up against a gateway and checks both directions: the thirteen
 * arguments that go out, and what of the reply reaches the settings file. The report tests point
 * VELMI_AMF_GATEWAY at a gateway they have just started, send from a Main, and turn the main event
 * loop until a captured net event shows that the exchange ended. Capabilities, environment
 * variable, analytics service and push state belong to the whole process, so the fixture puts them
 * back after a test. The first tests call traceDevice or onApnsToken on a Main that was never
 * started; the wiring tests go through Main::create, which puts the order of the start-up steps
 * under test too.
 */
#include "utils/GatewayProcess.h"
#include "utils/NetTestSupport.h"

#include "Main.h"
#include "models/Alias.h"
#include "platform/amf/ClassRegistry.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"
#include "utils/Apns.h"
#include "utils/App.h"
#include "utils/AppData.h"
#include "utils/AppTrack.h"
#include "utils/ParentSettings.h"
#include "views/UIDirector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

using kite::EventLoop;
using kite::amf::Value;
using namespace velmi;

namespace {

// The file is taken as raw bytes. One that cannot be opened gives an empty string, so a caller
// that compares two reads should first make sure the file exists.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The storage and the event capture are members, so they exist before SetUp runs and are still
// there during TearDown.
class StartupReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A Main that is not started does not register the wire class names itself, so tests that
        // send through report() depend on this call.
        Alias::regist();
        auto& caps = kite::Runtime::instance().capabilities();
        // caps is a reference to the live capabilities, so the copy has to be made before the
        // first assignment below.
        savedCaps = caps;
        caps.platformCode = "LNX";
        caps.manufacturer = "  Kite Linux \n"; // texts are sent trimmed
        caps.os = "Linux 6.1";
        caps.language = "zh";
        // A fraction, to show that the report sends the density as the text 160.5 and does not
        // round it.
        caps.screenDpi = 160.5;
        caps.screenWidth = 1280;
        caps.screenHeight = 720;
    }
    void TearDown() override {
        // Without this, a later test in the same process would still be pointed at a gateway that
        // has ended.
        unsetenv("VELMI_AMF_GATEWAY");
        AppTrack::setService(nullptr);
        Apns::reset();
        kite::Runtime::instance().capabilities() = savedCaps;
    }

    // setenv copies the text, so the temporary string may go at once. The last argument lets a
    // loop replace the address of the round before.
    void useGateway(const GatewayProcess& gw) { setenv("VELMI_AMF_GATEWAY", gw.url().c_str(), 1); }

    // Sends the report from a Main that was not started, and waits until its reply was handled.
    void report() {
        // The local pointer keeps Main alive through both turns of the loop, until the reply was
        // handled.
        auto main = std::make_shared<Main>();
        main->traceDevice();
        // Any of the three outcomes ends the wait, so error replies do not run into the time
        // limit. Callers that report more than once clear the captured events first; an event left
        // from the round before would end the wait too early.
        auto ended = [this] {
            return events.has("net.result") || events.has("net.status") || events.has("net.fail");
        };
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // report() still run.
        ASSERT_TRUE(EventLoop::main().runUntil(ended, 10000)) << events.all();
        // The condition is never true, so the loop turns for the full 50. Work that follows the
        // net event gets its chance, which the tests that expect no settings.save rely on.
        EventLoop::main().runUntil([] { return false; }, 50);
    }

    kite::Capabilities savedCaps;
    TestStorage storage;
    CapturedEvents events;
};

TEST_F(StartupReportTest, ThirteenArgumentsInOrderWithTheirTypes) {
    struct Case {
        const char* name;
        std::string analyticsId; // "" : no service
        std::optional<std::string> token;
    };
    // The order of the cases matters: the second installs a service and a token that nothing in
    // the loop takes away again, so the case without them has to come first.
    for (const Case& k :
         {Case{"first start", "", std::nullopt}, Case{"later start", "TD-7", "0123456789abcdef"}}) {
        SCOPED_TRACE(k.name);
        events.events.clear();
        if (!k.analyticsId.empty()) AppTrack::setService(std::make_shared<DeviceIdAnalytics>(k.analyticsId));
        if (k.token) App::setAPNS(*k.token);
        GatewayProcess gw({"--sid", "S1"});
        useGateway(gw);
        report();

        auto logged = gw.waitForRequests(1);
        // Exactly one request: a report sent twice fails here.
        ASSERT_EQ(logged.size(), 1u);
        const auto& m = logged[0]["messages"][0];
        EXPECT_EQ(m["cmd"], "BI.V1Api.Track");
        const auto& args = m["args"];
        ASSERT_EQ(args.size(), 13u);
        std::string deviceUid = App::DEVICE_UID();
        // With a service the device identifier must be the analytics one, TD-7. Without one the
        // value is compared with itself, and the loop below checks that this same identifier was
        // sent.
        EXPECT_EQ(deviceUid.empty() ? "" : deviceUid, k.analyticsId.empty() ? deviceUid : k.analyticsId);
        std::vector<nlohmann::json> expected = {App::GAME_UID(),
                                                deviceUid,
                                                "LNX",
                                                "TOLVERA",
                                                App::VERSION_NUMBER(),
                                                k.analyticsId,
                                                k.token ? Apns::shorten(*k.token) : "",
                                                "160.5",
                                                "Kite Linux",
                                                "Linux 6.1",
                                                "zh",
                                                1280,
                                                720};
        // The index is the position on the wire. Arguments 0 to 10 are strings, the density at 7
        // included; just the width at 11 and the height at 12 go as integers.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(args[i]["type"], i < 11 ? "string" : "integer") << i;
            EXPECT_EQ(args[i]["value"], expected[i]) << i;
        }
        // The gateway logs the token shortened with its full length beside it: 16 for the token of
        // the second case. With no token the field may be absent and counts as 0.
        EXPECT_EQ(args[6].value("length", 0u), k.token ? k.token->size() : 0u);
        if (k.token) {
            // The client's own event log must not hold the whole token either.
            EXPECT_EQ(events.all().find(*k.token), std::string::npos);
        }
    }
}

TEST_F(StartupReportTest, ChargeVIReplyIsKeptAndSavedWhateverItsHResult) {
    struct Case {
        std::vector<std::string> gatewayArgs;
        int status, tvStatus;
        Value sid;
    };
    // The first case uses different numbers, 2 and 1, so swapped fields would show. The second has
    // no sid and expects a stored null, which also has to replace the S42 left by the first.
    std::vector<Case> cases = {
        {{"--hresult", "1", "--status", "2", "--tvstatus", "1", "--sid", "S42"}, 2, 1, Value("S42")},
        {{"--hresult", "0", "--status", "0", "--tvstatus", "0"}, 0, 0, Value(nullptr)},
    };
    for (const auto& k : cases) {
        events.events.clear();
        GatewayProcess gw(k.gatewayArgs);
        useGateway(gw);
        report();
        ASSERT_EQ(events.ofKind("settings.save").size(), 1u) << events.all();
        // What a later start reads from the file.
        TestStorage::restart();
        auto& settings = AppData::settings();
        EXPECT_EQ(settings.get(AppData::QUILLAN_ICON_TEST_KEY), Value(k.status));
        EXPECT_EQ(settings.get(AppData::QUILLAN_QRCODE_KEY), Value(k.tvStatus));
        EXPECT_EQ(settings.get(AppData::QUILLAN_SID_KEY), k.sid);
        // The default that was in the settings before the reply must survive the save.
        EXPECT_EQ(settings.get(AppData::BACKGROUND_MP3_KEY), Value(true));
    }
}

TEST_F(StartupReportTest, OtherRepliesKeepNothingAndLeaveTheSettingsFileAlone) {
    AppData::settings().set(AppData::QUILLAN_SID_KEY, "S-old");
    AppData::save();
    auto file = storage.dir / "velmi.db";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::string before = readBytes(file);
    // The time is compared as well as the bytes, since a rewrite with the same contents would
    // leave the bytes equal.
    auto written = std::filesystem::last_write_time(file);

    // The first two replies carry a sid but another class than the one that is kept, the rest
    // carry no usable object. A case needs at least two arguments, because the trace message reads
    // args[0] and args[1].
    for (std::vector<std::string> args : {std::vector<std::string>{"--class", "DV.UI", "--sid", "S9"},
                                          {"--class", "DV.Other", "--sid", "S9"},
                                          {"--reply", "null"},
                                          {"--reply", "status"},
                                          {"--http-status", "500"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        events.events.clear();
        GatewayProcess gw(args);
        useGateway(gw);
        report();
        EXPECT_FALSE(events.has("settings.save"));
        EXPECT_EQ(readBytes(file), before);
        EXPECT_EQ(std::filesystem::last_write_time(file), written);
        EXPECT_EQ(AppData::settings().get(AppData::QUILLAN_SID_KEY), Value("S-old"));
        // Asks for the key itself, as a key stored with null would still count as kept.
        EXPECT_FALSE(AppData::settings().has(Value(AppData::QUILLAN_QRCODE_KEY)));
    }
}

TEST_F(StartupReportTest, PushTokensAreKeptTheLastWinsAndTracedShortened) {
    std::vector<std::string> traces;
    // The sink holds a reference to the local vector, so it is taken out again before the lines
    // are examined and the vector goes.
    kite::setTraceSink([&](std::string_view line) { traces.emplace_back(line); });
    auto main = std::make_shared<Main>();
    main->onApnsToken({"token", "aaaaaa111111"});
    main->onApnsToken({"token", "bbbbbb222222"});
    kite::setTraceSink(nullptr);
    EXPECT_EQ(App::APNS(), "bbbbbb222222");
    for (const auto& line : traces) {
        // The two halves of each test token differ, so finding the second half in a line means
        // more than the shortened form was traced.
        EXPECT_EQ(line.find("111111"), std::string::npos) << line;
        EXPECT_EQ(line.find("222222"), std::string::npos) << line;
    }
    EXPECT_EQ(events.all().find("222222"), std::string::npos);
}

// Start-up itself: the aliases before analytics, push registration only under the default bundle
// identifier, and the report after it.
class StartupWiringTest : public StartupReportTest {
protected:
    // Records whether the wire names were registered when analytics started.
    struct Analytics : DeviceIdAnalytics {
        Analytics() : DeviceIdAnalytics("TD-1") {}
        // Stays false unless start() runs, so the test's check proves both that analytics was
        // started and that the names were there by then.
        bool aliasesAtStart = false;
        void start(const std::string&, const std::string&) override {
            aliasesAtStart = kite::amf::ClassRegistry::global().find("DV.ChargeUI") != nullptr;
        }
    };
    struct Push : PushService {
        int subscribes = 0;
        std::vector<std::string> supportedStyles() override { return {"alert"}; }
        // The listeners are dropped, so no token arrives by itself; a test that needs one calls
        // onApnsToken.
        void listen(Listeners) override {}
        void subscribe(const PushSubscribeOptions&) override { ++subscribes; }
    };

    void TearDown() override {
        kite::Runtime::instance().setDescriptorFile({});
        StartupReportTest::TearDown();
    }
    void descriptor(const std::string& id) {
        auto file = storage.dir / "velmi-app.xml";
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the runtime is told about it.
        std::ofstream(file) << "<application xmlns=\"http://ns.adobe.com/air/application/50.0\"><id>" << id
                            << "</id><versionNumber>2.3.4</versionNumber></application>";
        kite::Runtime::instance().setDescriptorFile(file);
    }
};

TEST_F(StartupWiringTest, ReportAfterPushRegistrationUnderTheDefaultBundleOnly) {
    kite::Runtime::instance().capabilities().manufacturer = "iOS 17.2";
    for (const std::string& bundle : {App::BUNDLE_ID_DEFAULT, std::string("com.example.other")}) {
        SCOPED_TRACE(bundle);
        events.events.clear();
        Apns::reset();
        auto push = std::make_shared<Push>();
        Apns::setService(push);
        auto analytics = std::make_shared<Analytics>();
        AppTrack::setService(analytics);
        // SetUp has already registered the names. Clearing them leaves it to Main::create to bring
        // them back before analytics starts.
        kite::amf::ClassRegistry::global().clear();
        descriptor(bundle);
        GatewayProcess gw({});
        useGateway(gw);

        auto main = Main::create();
        EXPECT_TRUE(analytics->aliasesAtStart);
        bool registers = bundle == App::BUNDLE_ID_DEFAULT;
        EXPECT_EQ(push->subscribes, registers ? 1 : 0);
        // The report goes out once the files this start made are on disk (its device identifier among them).
        ASSERT_TRUE(EventLoop::main().runUntil([this] { return events.has("net.call"); }, 10000));
        auto calls = events.ofKind("net.call");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["args"][4]["value"], "2.3.4");
        EXPECT_EQ(calls[0]["args"][1]["value"], "TD-1");
        if (registers) {
            auto kinds = std::vector<std::string>();
            for (const auto& e : events.events)
                kinds.push_back(e["kind"]);
            auto subscribed = std::find(kinds.begin(), kinds.end(), "apns.subscribe");
            auto reported = std::find(kinds.begin(), kinds.end(), "net.call");
            // If no subscription was logged, the first iterator is the end of the list and the
            // comparison fails, so this covers a missing event too.
            EXPECT_LT(subscribed, reported);
        }
        // Waits for the reply while this round's Main and gateway still exist, so that nothing of
        // it reaches the next round.
        ASSERT_TRUE(EventLoop::main().runUntil([this] { return events.has("net.result"); }, 10000));
    }
}

// The parents' usage-data switch, on an iOS device where analytics and push both have a service: off
// (kept from an earlier run) sends no analytics call, registers for no push and sends the report with an
// empty analytics identifier and push token and the device's own kept identifier; on sends all three.
TEST_F(StartupWiringTest, UsageDataOffSendsNoAnalyticsNoPushAndTheReportWithoutItsUsageIdentifiers) {
    kite::Runtime::instance().capabilities().manufacturer = "iOS 17.2";
    descriptor(App::BUNDLE_ID_DEFAULT);
    App::setAPNS("token-of-an-earlier-start");
    // Off comes first: the token that arrives in that round must not be kept, and the second round
    // then still finds the earlier one.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "usage data on" : "usage data off");
        ParentSettings::setUsageData(on);
        TestStorage::restart(); // the choice comes from the file, as in a new process
        events.events.clear();
        Apns::reset();
        auto push = std::make_shared<Push>();
        Apns::setService(push);
        AppTrack::setService(std::make_shared<Analytics>());
        GatewayProcess gw({});
        useGateway(gw);

        auto main = Main::create();
        EXPECT_EQ(events.has("analytics"), on) << events.all();
        EXPECT_EQ(push->subscribes, on ? 1 : 0);
        main->onApnsToken({"token", "token-of-this-start"});
        EXPECT_EQ(App::APNS(), on ? "token-of-this-start" : "token-of-an-earlier-start");
        ASSERT_TRUE(EventLoop::main().runUntil([this] { return events.has("net.result"); }, 10000));

        auto logged = gw.waitForRequests(1);
        ASSERT_EQ(logged.size(), 1u);
        const auto& args = logged[0]["messages"][0]["args"];
        ASSERT_EQ(args.size(), 13u);
        // Off, the identifier is the one generated and kept in the device-identity store.
        EXPECT_EQ(args[1]["value"], on ? "TD-1" : App::DEVICE_UID()) << "the device identifier";
        // The comparison with DEVICE_UID() would also hold if both were empty, so this rules that
        // out.
        EXPECT_NE(args[1]["value"], "");
        EXPECT_EQ(args[5]["value"], on ? "TD-1" : "") << "the analytics identifier";
        // Even with the switch on, the report carries the earlier token: its arguments are fixed
        // during Main::create, before onApnsToken stores the new one.
        EXPECT_EQ(args[6]["value"], on ? Apns::shorten("token-of-an-earlier-start") : "") << "the push token";
        // The ten arguments that the switch must not empty. The last two are integers, hence the
        // is_string() test; the message counts from 1, the index from 0.
        for (int i : {0, 2, 3, 4, 7, 8, 9, 10, 11, 12})
            EXPECT_FALSE(args[i]["value"].is_string() && args[i]["value"] == "") << "argument " << i + 1;
    }
}

} // namespace
