/*
 * Sends calls to a separate gateway process and checks three views of each one: what the gateway
 * received, which callback ran, and which events were recorded. The fixture binds both callbacks
 * to an Outcome owned by the test, starts the call, and then turns the main event loop until an
 * end event has been captured. Captured events stay until they are cleared, so a test that makes
 * several calls clears them in between. Stored cache records also last through a test, and the
 * cache tests build on that order.
 */
#include "GatewayProcess.h"
#include "NetTestSupport.h"

#include "models/Alias.h"
#include "models/ChargeVI.h"
#include "platform/core/EventLoop.h"
#include "utils/AMF.h"
#include "utils/AMFCache.h"
#include "utils/AMFConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

using kite::EventLoop;
using kite::amf::Value;
using velmi::AMFConnection;
using velmi::ChargeVI;

namespace {

constexpr const char* TRACK = "BI.V1Api.Track";

// What the callbacks of one connection saw.
struct Outcome {
    int successes = 0;
    int faults = 0;
    std::optional<Value> result;               ///< the last value given to success
    // The outer optional stays empty until fault has run, so tests check it before they look at
    // the inner one.
    std::optional<std::optional<Value>> fault; ///< the last value given to fault (nothing = nullopt inside)
    bool any() const { return successes + faults > 0; }
};

class AMFConnectionTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so registering the aliases has to bear being repeated
    // within one process. The tests below expect replies to decode as ChargeVI.
    void SetUp() override { velmi::Alias::regist(); }

    // The callbacks hold out by reference, so the Outcome must outlive the pending call. Tests
    // therefore declare it before they make the connection.
    std::shared_ptr<AMFConnection> connection(const std::string& url, Outcome& out, bool cache,
                                              bool withFault) {
        // Left in its default state when withFault is false, which is how a caller without a fault
        // handler looks to the connection.
        AMFConnection::Fault fault;
        if (withFault)
            fault = [&out](const std::optional<Value>& cached) {
                ++out.faults;
                out.fault = cached;
            };
        return std::make_shared<AMFConnection>(
            url,
            [&out](const Value& r) {
                ++out.successes;
                out.result = r;
            },
            fault, cache);
    }

    // Runs the loop until the call has ended (its net.result, net.status or net.fail event), then a
    // little more, so that a callback that should not come would have come.
    bool waitForEnd(double timeoutMs = 10000) {
        // Matches an end event of whichever call recorded it. If an event of an earlier call is
        // still captured, the condition holds at once and the wait proves nothing about the new
        // call.
        auto ended = [this] {
            return events.has("net.result") || events.has("net.status") || events.has("net.fail");
        };
        bool done = EventLoop::main().runUntil(ended, timeoutMs);
        // The condition never holds, so the loop runs for the full 50 ms. The result was taken
        // before this, so the extra time does not change what is returned.
        EventLoop::main().runUntil([] { return false; }, 50);
        return done;
    }

    // The test framework builds a new fixture for each test, so both members start fresh. Storage
    // is declared first and is therefore destroyed last, after the event capture has gone.
    TestStorage storage;
    CapturedEvents events;
};

// Follows seven arguments through the call. Text is trimmed at both ends, so "  uid\n" arrives as
// "uid" and "\t" as an empty string that still holds its place. Numbers, the boolean and null pass
// unchanged, and 1920 is sent as an integer while 2.5 is sent as a double.
TEST_F(AMFConnectionTest, SendsOneAmf3PacketWithTrimmedArgumentsInOrder) {
    GatewayProcess gw({});
    Outcome out;
    auto c = connection(gw.url(), out, false, true);
    std::string token = "f00dfeed0123456789abcdef";
    // The spaces around the token show that a value marked as secret is trimmed like plain text.
    c->call(TRACK,
            {"  uid\n", "\t", 1920, 2.5, true, Value(nullptr), AMFConnection::secret(" " + token + " ")});
    EXPECT_FALSE(out.any()) << "callbacks come later than call()";
    EXPECT_TRUE(c->connected());
    ASSERT_TRUE(waitForEnd());

    auto logged = gw.waitForRequests(1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["contentType"], "application/x-amf");
    ASSERT_EQ(logged[0]["messages"].size(), 1u);
    const auto& m = logged[0]["messages"][0];
    EXPECT_EQ(m["cmd"], TRACK);
    EXPECT_EQ(m["responseUri"], "/1");
    const auto& args = m["args"];
    ASSERT_EQ(args.size(), 7u);
    // Covers the first six arguments. The seventh is the secret, whose logged value is shortened,
    // so it needs checks of its own.
    std::vector<std::pair<std::string, nlohmann::json>> expected = {
        {"string", "uid"}, {"string", ""},    {"integer", 1920},
        {"double", 2.5},   {"boolean", true}, {"null", nullptr},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(args[i]["type"], expected[i].first) << i;
        EXPECT_EQ(args[i]["value"], expected[i].second) << i;
    }
    // The secret went whole and trimmed, but is shown shortened.
    EXPECT_EQ(args[6]["type"], "string");
    // The token has 24 characters. The logged length proves that they all arrived, although the
    // logged value shows just the first six.
    EXPECT_EQ(args[6]["length"], token.size());
    EXPECT_EQ(args[6]["value"], "f00dfe…");

    // After the call the connection holds the trimmed arguments, not the ones passed in, and the
    // secret is there in full. The shortening affects what is reported, not what is kept.
    std::vector<Value> rest = {"uid", "", 1920, 2.5, true, Value(nullptr), Value(token)};
    EXPECT_EQ(c->rest(), rest);
    // The connection counts as connected from call() until the call has ended, without a close()
    // by the caller.
    EXPECT_FALSE(c->connected());

    auto calls = events.ofKind("net.call");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["cmd"], TRACK);
    EXPECT_EQ(calls[0]["args"][2], (nlohmann::json{{"type", "integer"}, {"value", 1920}}));
    EXPECT_EQ(calls[0]["args"][6]["value"], "f00dfe…");
    // Searches the text of the whole event log, so the token would be found in an event of another
    // kind too, not just in net.call.
    EXPECT_EQ(events.all().find(token), std::string::npos) << "the whole token is on the events channel";
}

// Covers three replies: a known class arrives as ChargeVI, an unknown class still reaches success
// as a generic object, and null reaches neither callback although the call ends with net.result.
TEST_F(AMFConnectionTest, ResultsReachSuccessByClass) {
    struct Case {
        std::vector<std::string> gatewayArgs;
        int successes;
        bool chargeVI;
    };
    std::vector<Case> cases = {
        {{"--hresult", "1", "--status", "2", "--tvstatus", "3", "--sid", "S42"}, 1, true},
        {{"--class", "DV.Unknown", "--tvstatus", "3"}, 1, false},
        {{"--reply", "null"}, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.gatewayArgs.empty() ? "" : k.gatewayArgs[0]);
        // Without this, the net.result of the previous round would end the wait before the new
        // reply has come.
        events.events.clear();
        GatewayProcess gw(k.gatewayArgs);
        Outcome out;
        // The returned pointer is dropped at the end of this statement, so the pending call has to
        // keep its connection alive by itself.
        connection(gw.url(), out, false, true)->call(TRACK, {"uid"});
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(out.successes, k.successes);
        EXPECT_EQ(out.faults, 0);
        ASSERT_TRUE(events.has("net.result"));
        // The null reply leaves here, as there is no object to inspect. The count of successes
        // above has already shown that none was expected.
        if (!out.result) continue;
        const ChargeVI* reply = out.result->as<ChargeVI>();
        EXPECT_EQ(reply != nullptr, k.chargeVI);
        if (reply) {
            EXPECT_EQ(reply->HResult, 1);
            EXPECT_EQ(reply->Status, 2);
            EXPECT_EQ(reply->TVStatus, 3);
            EXPECT_EQ(reply->SID, "S42");
            EXPECT_EQ(events.ofKind("net.result")[0]["result"]["SID"], "S42");
        } else {
            // An object of an unregistered class keeps its class name, and its fields are read by
            // name instead of through a C++ type.
            EXPECT_EQ(out.result->className(), "DV.Unknown");
            EXPECT_EQ(out.result->get("TVStatus").asInt(), 3);
        }
    }
}

// Makes the same failing call with and without a fault handler, the cache being off. The handler
// gets one call with nothing in it, and the details of the status appear on the events channel
// alone.
TEST_F(AMFConnectionTest, StatusReplyGivesFaultNothingAndNeverTheStatusObject) {
    GatewayProcess gw({"--reply", "status"});
    Outcome withFault, withoutFault;
    connection(gw.url(), withFault, false, true)->call(TRACK, {"uid"});
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(withFault.faults, 1);
    ASSERT_TRUE(withFault.fault.has_value());
    EXPECT_FALSE(withFault.fault->has_value());
    EXPECT_EQ(withFault.successes, 0);
    EXPECT_EQ(events.ofKind("net.status")[0]["info"]["code"], "Server.Processing");

    events.events.clear();
    connection(gw.url(), withoutFault, false, false)->call(TRACK, {"uid"});
    ASSERT_TRUE(waitForEnd());
    // With no handler and no cached content to offer, the failure stays silent for the caller:
    // success is not called in place of fault.
    EXPECT_FALSE(withoutFault.any());
}

// Each round breaks the transport in another way and expects the same outcome: one fault with
// nothing in it, no success, and one net.fail event with the common code.
TEST_F(AMFConnectionTest, TransportFailuresEndAsConnectionFailedWithoutBlocking) {
    struct Case {
        const char* name;
        std::vector<std::string> gatewayArgs; // empty: no server at all
        const char* reason;                   // part of the reason reported
        bool slow = false;
    };
    std::vector<Case> cases = {
        {"no server", {}, ""},
        {"HTTP 500", {"--http-status", "500"}, "500"},
        {"HTTP 204", {"--http-status", "204"}, "204"},
        {"garbage", {"--garbage"}, "does not decode"},
        {"closed", {"--close"}, ""},
        {"time-out", {"--delay", "3000"}, "", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        events.events.clear();
        std::optional<GatewayProcess> gw;
        // The gateway exists just when there are arguments for it. Otherwise the optional stays
        // empty and the URL below points to a closed port.
        if (!k.gatewayArgs.empty()) gw.emplace(k.gatewayArgs);
        std::string url =
            gw ? gw->url() : "http://127.0.0.1:" + std::to_string(closedPort()) + "/Gateway.aspx";
        Outcome out;
        auto c = connection(url, out, false, true);
        // Short limits make the slow case end by time-out, well before waitForEnd() gives up.
        c->setTimeouts(300, 600);
        // While a slow server keeps the call waiting, the loop goes on: a timer runs before the failure.
        bool timerBeforeFailure = false;
        // Records whether the call was still open when the timer ran. This is asserted for the
        // slow case alone, since the other failures may arrive before the 50 ms are over.
        EventLoop::main().setTimeout(50, [&] { timerBeforeFailure = !out.any(); });
        c->call(TRACK, {"uid"});
        EXPECT_FALSE(out.any()) << "callbacks come later than call()";
        ASSERT_TRUE(waitForEnd());
        if (k.slow) {
            EXPECT_TRUE(timerBeforeFailure);
        }
        EXPECT_EQ(out.faults, 1);
        ASSERT_TRUE(out.fault.has_value());
        EXPECT_FALSE(out.fault->has_value());
        EXPECT_EQ(out.successes, 0);
        auto fails = events.ofKind("net.fail");
        ASSERT_EQ(fails.size(), 1u);
        EXPECT_EQ(fails[0]["code"], AMFConnection::CALL_FAILED);
        // An empty expected reason is found at position 0 of any text, so those cases accept
        // whatever reason is reported. The others must contain their part, such as "500".
        EXPECT_NE(fails[0]["reason"].get<std::string>().find(k.reason), std::string::npos) << fails[0].dump();
    }
}

// The blocks depend on their order. The first stores the record for ("uid", 5), and the later ones
// show when it is handed out, when it is passed over and which results never become records.
TEST_F(AMFConnectionTest, CacheKeepsSuccessfulResultsForStatusRepliesAndFailures) {
    // A result with HResult 0, called with untrimmed text, is stored under the trimmed arguments.
    {
        GatewayProcess gw({"--tvstatus", "1", "--sid", "S7"});
        Outcome out;
        connection(gw.url(), out, true, true)->call(TRACK, {"  uid \n", 5});
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(out.successes, 1);
        // The call used "  uid \n", yet the lookup uses "uid". A key made from the untrimmed text
        // would miss here.
        std::vector<Value> key = {"uid", 5};
        auto stored = velmi::AMFCache::getCache(TRACK, key);
        ASSERT_TRUE(stored.has_value());
        ASSERT_TRUE(stored->Content.is<ChargeVI>());
        // Milliseconds since the epoch exceed this bound, whereas a count of seconds would fall
        // far below it.
        EXPECT_GT(stored->Time, 1.6e12);
    }
    // A status reply: fault gets the stored content; without fault, success gets it.
    {
        GatewayProcess gw({"--reply", "status"});
        Outcome withFault, withoutFault;
        events.events.clear();
        connection(gw.url(), withFault, true, true)->call(TRACK, {"uid", 5});
        ASSERT_TRUE(waitForEnd());
        ASSERT_EQ(withFault.faults, 1);
        ASSERT_TRUE(withFault.fault->has_value());
        // The status reply carries no ChargeVI, so S7 can only come from the record of the first
        // block.
        EXPECT_EQ((*withFault.fault)->as<ChargeVI>()->SID, "S7");

        events.events.clear();
        connection(gw.url(), withoutFault, true, false)->call(TRACK, {"uid", 5});
        ASSERT_TRUE(waitForEnd());
        ASSERT_EQ(withoutFault.successes, 1);
        EXPECT_EQ(withoutFault.result->as<ChargeVI>()->TVStatus, 1);

        // Other arguments have no record: fault with nothing.
        Outcome other;
        events.events.clear();
        // Only the second argument differs, 6 instead of 5, which shows that the arguments are
        // part of the key along with the command.
        connection(gw.url(), other, true, true)->call(TRACK, {"uid", 6});
        ASSERT_TRUE(waitForEnd());
        ASSERT_EQ(other.faults, 1);
        EXPECT_FALSE(other.fault->has_value());
    }
    // No server: as for a status reply.
    {
        Outcome out;
        events.events.clear();
        connection("http://127.0.0.1:" + std::to_string(closedPort()) + "/Gateway.aspx", out, true, true)
            ->call(TRACK, {"uid", 5});
        ASSERT_TRUE(waitForEnd());
        ASSERT_EQ(out.faults, 1);
        ASSERT_TRUE(out.fault->has_value());
        EXPECT_EQ((*out.fault)->as<ChargeVI>()->SID, "S7");
    }
    // A result with HResult 1 reaches success but is not stored; neither is a null result.
    for (auto args :
         {std::vector<std::string>{"--hresult", "1"}, std::vector<std::string>{"--reply", "null"}}) {
        GatewayProcess gw(args);
        Outcome out;
        events.events.clear();
        // These arguments were not used in the blocks above, so a record found for them could only
        // come from this loop.
        connection(gw.url(), out, true, true)->call(TRACK, {"other"});
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(out.successes, args[0] == "--hresult" ? 1 : 0);
        std::vector<Value> key = {"other"};
        EXPECT_FALSE(velmi::AMFCache::getCache(TRACK, key).has_value());
    }
    // With the cache off, nothing is stored and nothing is consulted.
    {
        GatewayProcess gw({"--reply", "status"});
        Outcome out;
        events.events.clear();
        // The record for these arguments still exists from the first block, so a fault with
        // nothing in it shows that the cache was passed over, not that it was empty.
        connection(gw.url(), out, false, true)->call(TRACK, {"uid", 5});
        ASSERT_TRUE(waitForEnd());
        ASSERT_EQ(out.faults, 1);
        EXPECT_FALSE(out.fault->has_value());
    }
}

// Goes through the static entry point, which takes its gateway from the environment. The first
// half shows that nothing is written to the cache, the second that an existing record is not read.
TEST_F(AMFConnectionTest, AmfCallNeitherStoresNorConsultsTheCache) {
    struct Gateway {
        std::unique_ptr<GatewayProcess> process;
        // Runs on a failed assertion too, because that returns from the test. Later tests then do
        // not find the address of a gateway that has ended.
        ~Gateway() { unsetenv("VELMI_AMF_GATEWAY"); }
        void start(std::vector<std::string> args) {
            process = std::make_unique<GatewayProcess>(std::move(args));
            // The last argument allows overwriting, which the second start() needs to replace the
            // address of the first gateway.
            setenv("VELMI_AMF_GATEWAY", process->url().c_str(), 1);
        }
    } gw;
    const std::vector<Value> key = {"uid", 5};
    // Shared by both calls and not reset between them. The counts still come out as 1, because the
    // first call succeeds and the second faults.
    Outcome out;
    auto call = [&] {
        events.events.clear();
        velmi::AMF::call(
            TRACK,
            [&out](const Value& r) {
                ++out.successes;
                out.result = r;
            },
            [&out](const std::optional<Value>& cached) {
                ++out.faults;
                out.fault = cached;
            },
            {"uid", 5});
        return waitForEnd();
    };
    // A successful result is not stored, in memory or in the file.
    gw.start({"--tvstatus", "1", "--sid", "S7"});
    ASSERT_TRUE(call());
    ASSERT_EQ(out.successes, 1);
    EXPECT_FALSE(velmi::AMFCache::getCache(TRACK, key).has_value());
    EXPECT_FALSE(std::filesystem::exists(storage.dir / velmi::AMFCache::AMF_CACHE_FILE));
    // Looking both before and after the restart covers a record kept in memory and one that would
    // be loaded from storage.
    TestStorage::restart();
    EXPECT_FALSE(velmi::AMFCache::getCache(TRACK, key).has_value());

    // A record already kept for these arguments is not handed to fault on a status reply.
    velmi::AMFCache::setCache(TRACK, key, velmi::AMFData{1.7e12, Value("kept")});
    gw.start({"--reply", "status"});
    ASSERT_TRUE(call());
    ASSERT_EQ(out.faults, 1);
    EXPECT_FALSE(out.fault->has_value());
}

TEST_F(AMFConnectionTest, MisuseIsAProgrammingError) {
    Outcome out;
    // Not owned by a shared_ptr, unlike the connections made by the fixture. call() refuses such
    // an object by throwing.
    AMFConnection onStack("http://127.0.0.1:1/Gateway.aspx", [](const Value&) {});
    EXPECT_THROW(onStack.call(TRACK, {}), std::logic_error);

    // The delay keeps the first call open while the second call() and close() are made.
    GatewayProcess gw({"--delay", "200"});
    auto c = connection(gw.url(), out, false, true);
    c->call(TRACK, {});
    EXPECT_THROW(c->call(TRACK, {}), std::logic_error);
    c->close();
    EXPECT_FALSE(c->connected());
    // Waits longer than the gateway's delay, so a late reply would have had time to reach a
    // callback.
    EventLoop::main().runUntil([] { return false; }, 500);
    EXPECT_FALSE(out.any()) << "a closed call has no callback";
}

// Trimming takes white space from both ends and leaves the space inside "a b" alone. Text made
// only of white space becomes empty.
TEST(AMFConnection, TrimAndJson) {
    EXPECT_EQ(AMFConnection::trim("  a b\r\n"), "a b");
    EXPECT_EQ(AMFConnection::trim(" \t\n"), "");
    EXPECT_EQ(AMFConnection::trim("x"), "x");
    EXPECT_EQ(AMFConnection::json(std::nullopt), "null");
    EXPECT_EQ(AMFConnection::json(Value(1)), "1");
}

} // namespace
