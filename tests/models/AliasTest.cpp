/*
 * Checks how AMF3 objects become typed records by their class name, and how records are written
 * back. One helper sends a single object through encoder and decoder, another wraps it in a whole
 * reply packet. The first three tests cover matching, neighbouring and outgoing classes; the last
 * covers values that a record must reject or just accept. All of them rely on the aliases
 * registered in the fixture's setup.
 */
#include "models/Alias.h"
#include "models/AMFResult.h"
#include "models/ChargeVI.h"
#include "platform/amf/Amf3Decoder.h"
#include "platform/amf/Amf3Encoder.h"
#include "platform/amf/Object.h"
#include "platform/amf/Packet.h"

#include <gtest/gtest.h>

using kite::amf::Object;
using kite::amf::Traits;
using kite::amf::Value;
using velmi::AMFResult;
using velmi::ChargeVI;

namespace {

// An object of `className` with these members, through the wire and back.
Value overTheWire(const std::string& className, std::vector<std::pair<std::string, Value>> members) {
    // The traits list no members of their own, so each one travels as a dynamic name and value.
    Traits traits{className, {}, true, false};
    Object o(traits);
    for (auto& [name, value] : members)
        o.setDynamic(name, value);
    auto decoded = kite::amf::Amf3Decoder::decode(kite::amf::Amf3Encoder::encode(Value(o)));
    EXPECT_TRUE(decoded.ok());
    // A failed decode is recorded but does not stop the test; the empty value then fails the
    // caller's own checks.
    return decoded.ok() ? decoded.value() : Value();
}

class AliasTest : public ::testing::Test {
protected:
    // Runs before each test, so none depends on another having registered the aliases.
    void SetUp() override { velmi::Alias::regist(); }
};

TEST_F(AliasTest, ChargeUIBecomesChargeVIFilledByName) {
    // A negative HRESULT as a double, as servers send it; an extra member; no TVStatus.
    Value v = overTheWire("DV.ChargeUI", {{"HResult", -2147467259.0},
                                          {"Exception", "E_FAIL"},
                                          {"Status", 1},
                                          {"SID", "S42"},
                                          {"Extra", "ignored"}});
    const ChargeVI* c = v.as<ChargeVI>();
    ASSERT_NE(c, nullptr);
    // The double arrives as a signed 32-bit value: 0x80004005 is 2147500037 unsigned, and less
    // 4294967296 that is -2147467259.
    EXPECT_EQ(c->HResult, -2147467259);
    EXPECT_EQ(c->Exception, "E_FAIL");
    EXPECT_EQ(c->Status, 1);
    // Not sent, so the record keeps its default; the unknown member "Extra" does no harm either.
    EXPECT_EQ(c->TVStatus, 0);
    EXPECT_EQ(c->SID, "S42");
    EXPECT_NE(v.as<AMFResult>(), nullptr) << "a ChargeVI is an AMFResult";

    Value nullSid = overTheWire("DV.ChargeUI", {{"SID", Value(nullptr)}});
    const ChargeVI* noSid = nullSid.as<ChargeVI>();
    ASSERT_NE(noSid, nullptr);
    // An explicit null leaves the optional unset, which differs from an empty text.
    EXPECT_FALSE(noSid->SID.has_value());
}

TEST_F(AliasTest, OtherClassesStayApartFromChargeVI) {
    Value ui = overTheWire("DV.UI", {{"HResult", 3}, {"TVStatus", 1}});
    ASSERT_NE(ui.as<AMFResult>(), nullptr);
    EXPECT_EQ(ui.as<AMFResult>()->HResult, 3);
    // This name gives the base record only, even though the object carries a TVStatus member.
    EXPECT_EQ(ui.as<ChargeVI>(), nullptr);

    // An unregistered name and an empty one both stay plain objects, whose members can still be
    // read by name.
    for (const char* name : {"DV.Other", ""}) {
        Value plain = overTheWire(name, {{"HResult", 0}, {"TVStatus", 1}});
        EXPECT_EQ(plain.as<AMFResult>(), nullptr) << name;
        EXPECT_EQ(plain.get("TVStatus").asInt(), 1) << name;
    }
}

TEST_F(AliasTest, ARecordTravelsUnderItsWireName) {
    ChargeVI c;
    c.HResult = 1;
    c.TVStatus = 1;
    c.SID = "S7";
    auto decoded = kite::amf::Amf3Decoder::decode(kite::amf::Amf3Encoder::encode(Value(c)));
    ASSERT_TRUE(decoded.ok());
    // The record is sent as DV.ChargeUI, not under its C++ name, so the receiver can match it
    // again.
    EXPECT_EQ(decoded.value().className(), "DV.ChargeUI");
    ASSERT_NE(decoded.value().as<ChargeVI>(), nullptr);
    EXPECT_EQ(decoded.value().as<ChargeVI>()->SID, "S7");
    // A typed record can also be read by member name, like a plain object.
    EXPECT_EQ(decoded.value().get("HResult").asInt(), 1);
}

// The reply of the start-up report as the gateway sends it: one message to "/1/onResult" whose body is
// a DV.ChargeUI object with these dynamic members, the AMF3 body behind the switch marker.
kite::amf::Bytes replyPacket(std::vector<std::pair<std::string, Value>> members) {
    Object o(Traits{"DV.ChargeUI", {}, true, false});
    for (auto& [name, value] : members)
        o.setDynamic(name, value);
    kite::amf::Packet p;
    p.messages.push_back({"/1/onResult", "null", Value(o)});
    return p.encode(kite::amf::ObjectEncoding::Amf3);
}

TEST_F(AliasTest, AReplyMemberThatDoesNotFitItsRecordFailsTheWholeReply) {
    struct Case {
        const char* name;
        std::pair<std::string, Value> member;
    };
    // Each entry breaks one rule: range, whole number, type or length. 2147500037 is above the
    // 32-bit maximum of 2147483647, and the two texts are one character too long.
    const Case cases[] = {
        {"HResult 0x80004005 as a double", {"HResult", 2147500037.0}},
        {"HResult not integral", {"HResult", 0.5}},
        {"Status as text", {"Status", "1"}},
        {"TVStatus as a boolean", {"TVStatus", true}},
        {"SID as an integer", {"SID", 42}},
        {"SID past its limit", {"SID", std::string(ChargeVI::SID_MAX_LENGTH + 1, '7')}},
        {"Exception past its limit", {"Exception", std::string(AMFResult::EXCEPTION_MAX_LENGTH + 1, 'e')}},
    };
    for (const auto& c : cases) {
        // The misfit comes last, after valid members, so for TVStatus and SID the name is set a
        // second time.
        auto r = kite::amf::Packet::decode(replyPacket({{"TVStatus", 1}, {"SID", "S42"}, c.member}));
        ASSERT_FALSE(r) << c.name;
        // The error has to name the offending member, so a failure for some other reason does not
        // pass.
        EXPECT_NE(r.error().message.find(c.member.first), std::string::npos) << r.error().text();
    }
    // Just inside: the HRESULT as a negative double, the longest SID and error text.
    auto r = kite::amf::Packet::decode(
        replyPacket({{"HResult", -2147467259.0},
                     {"SID", std::string(ChargeVI::SID_MAX_LENGTH, '7')},
                     {"Exception", std::string(AMFResult::EXCEPTION_MAX_LENGTH, 'e')}}));
    // Both length limits are inclusive: a text of exactly the maximum size is accepted.
    ASSERT_TRUE(r) << r.error().text();
    const ChargeVI* c = r.value().messages.at(0).body.as<ChargeVI>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->HResult, -2147467259);
    EXPECT_EQ(c->SID->size(), ChargeVI::SID_MAX_LENGTH);
}

} // namespace
