// AMF0 values and remoting packets, byte-exact against the AMF 0 specification's layouts.

#include "Hex.h"

#include "platform/amf/Amf.h"

#include <gtest/gtest.h>

namespace kite::amf {
namespace {

using test::hex;
using test::toHex;

// The marker 00 and the eight big-endian bytes of the double 1.0: sign 0, biased exponent 0x3ff,
// zero fraction. It is a plain char pointer, so a case that joins it to a literal has to wrap the
// first literal in std::string.
const char* ONE = "00 3f f0 00 00 00 00 00 00"; // the number 1

// The traits carry the class name and an empty list of sealed members, so set() adds each member
// by name. The order of the list is the order of the members in the expected bytes.
Object typed(const char* className, std::initializer_list<std::pair<const char*, Value>> members) {
    Object o(Traits{className, {}, true, false});
    for (const auto& [k, v] : members)
        o.set(k, v);
    return o;
}

// Runs one table in both directions. The reference case depends on both array elements being
// copies of the one shared value: the encoder sees the same object twice and writes 07 00 01 for
// the second.
TEST(Amf0, VectorsEncodeAndDecodeByteForByte) {
    Object anon;
    anon.set("a", 1.0);
    Value shared(anon);
    Array ecma;
    // Filling the associative part is what makes this an ECMA array, marker 08 with a count and
    // named members. An array with nothing but dense elements goes out as a strict array, marker
    // 0a.
    ecma.associative.set("a", 1.0);

    struct Case {
        const char* name;
        Value value;
        std::string bytes;
    };
    // In the last two cases 11 hands over to AMF3, whose counts are shifted left with the low bit
    // set: two bytes give 2*2+1 = 05, and one dictionary entry gives 1*2+1 = 03.
    std::vector<Case> cases = {
        {"number", Value(1.0), ONE},
        {"boolean", Value(true), "01 01"},
        {"string", Value("hi"), "02 00 02 \"hi\""},
        {"object", shared, std::string("03 00 01 \"a\" ") + ONE + " 00 00 09"},
        {"null", Value(nullptr), "05"},
        {"undefined", Value(), "06"},
        // The strict array is object 0, the object is object 1.
        {"reference", Value(Array{shared, shared}),
         std::string("0a 00 00 00 02 03 00 01 \"a\" ") + ONE + " 00 00 09 07 00 01"},
        {"ecma array", Value(ecma), std::string("08 00 00 00 01 00 01 \"a\" ") + ONE + " 00 00 09"},
        {"strict array", Value(Array{Value(1.0), Value("b")}),
         std::string("0a 00 00 00 02 ") + ONE + " 02 00 01 \"b\""},
        {"date", Value::date(0), "0b 00 00 00 00 00 00 00 00 00 00"},
        {"xml document", Value::xmlDocument("<a/>"), "0f 00 00 00 04 \"<a/>\""},
        {"typed object", Value(typed("DV.UI", {{"HResult", 1.0}})),
         std::string("10 00 05 \"DV.UI\" 00 07 \"HResult\" ") + ONE + " 00 00 09"},
        {"byte array switches to AMF3", Value(Bytes{1, 2}), "11 0c 05 01 02"},
        {"dictionary switches to AMF3", Value(Dictionary{{"k", 1}}), "11 11 03 00 06 03 \"k\" 04 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text also goes through hex() and back, so spacing and quoted text in a case
        // don't matter, and a mismatch prints as two comparable hex strings.
        EXPECT_EQ(toHex(Amf0Encoder::encode(c.value)), toHex(hex(c.bytes)));
        auto r = Amf0Decoder::decode(hex(c.bytes));
        // ASSERT leaves the whole test at the first case that does not decode, because the next
        // line needs a value. A mere mismatch lets the loop go on.
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r.value(), c.value) << inspect(r.value());
    }
}

// Marker 02 has a 16-bit length, which ends at 65535. The 70000 characters need marker 0c and a
// 32-bit length: 70000 is 0x00011170.
TEST(Amf0, LongStringsAndIntegersTakeTheirAmf0Forms) {
    std::string big(70000, 'x');
    Bytes bytes = Amf0Encoder::encode(Value(big));
    // Compares just the marker and the four length bytes; the decode below covers the text itself.
    EXPECT_EQ(toHex(Bytes(bytes.begin(), bytes.begin() + 5)), "0c 00 01 11 70");
    EXPECT_EQ(Amf0Decoder::decode(bytes).value(), Value(big));
    // AMF0 has only numbers: an integer goes out as a double and comes back as one.
    EXPECT_EQ(Amf0Encoder::encode(Value(1)), hex(ONE));
    // Asks for the kind, not the number, since the point is that the integer does not come back as
    // an integer.
    EXPECT_TRUE(Amf0Decoder::decode(hex(ONE)).value().isDouble());
}

// Both inputs are checked in the decoding direction alone. The zone ff 88 is -120 as a signed
// 16-bit number, yet the result equals date(0), so the zone neither shifts the time nor is kept.
TEST(Amf0, UnsupportedMarkerReadsAsUndefinedAndDatesDropTheirZone) {
    EXPECT_EQ(Amf0Decoder::decode(hex("0d")).value(), Value());
    EXPECT_EQ(Amf0Decoder::decode(hex("0b 00 00 00 00 00 00 00 00 ff 88")).value(), Value::date(0));
}

// Each input breaks one rule, and the message must name that rule. For example, 02 00 09 promises
// nine characters where two follow, and 03 00 00 05 has the empty name that closes an object but
// 05 in place of the end marker 09.
TEST(Amf0, HostileInputFailsCleanly) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* message;
    };
    std::vector<Case> cases = {
        {"truncated number", "00 3f", "runs past the end"},
        {"string longer than the input", "02 00 09 \"ab\"", "runs past the end"},
        {"huge strict array", "0a ff ff ff ff", "runs past the end"},
        {"reference out of range", "07 00 00", "object reference 0 is out of range"},
        {"members without the end marker", "03 00 00 05", "object-end marker"},
        {"object-end marker alone", "09", "outside an object"},
        {"movie clip", "04", "movie-clip"},
        {"record set", "0e", "record-set"},
        {"unknown marker", "12", "unknown AMF0 marker 0x12"},
        {"bad AMF3 after the switch", "11 06 00", "string reference 0 is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Amf0Decoder::decode(hex(c.bytes));
        ASSERT_FALSE(r);
        // Looks for a fragment, so the wording around it may change without touching the table.
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    }
}

// The member "a" is reference 0, the object still being read. This works only if the object takes
// its place in the table before its members are decoded; otherwise index 0 would be out of range.
TEST(Amf0, AnObjectThatContainsItselfRoundTripsAsAReference) {
    Bytes bytes = hex("03 00 01 \"a\" 07 00 00 00 00 09");
    auto r = Amf0Decoder::decode(bytes);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(r.value().get("a").isBackReference());
    EXPECT_EQ(r.value().get("a").identity(), r.value().identity());
    // The encoder must likewise know the object before it writes the members, or it would descend
    // into "a" without end.
    EXPECT_EQ(Amf0Encoder::encode(r.value()), bytes);
}

// The length 0x12 counts 18 body bytes: 5 for the array marker and count, 6 for the first "uid", 4
// for 1920 and 3 for the repeated "uid". 1920 is 15*128, hence 8f 00.
TEST(Packet, RequestWithObjectEncoding3MatchesTheWireLayout) {
    Packet request{3, {}, {{"BI.V1Api.Track", "/1", Value(Array{"uid", 1920, "uid"})}}};
    // The body is an AMF0 strict array whose elements are AMF3 values sharing one string table.
    EXPECT_EQ(toHex(request.encode(ObjectEncoding::Amf3)),
              toHex(hex("00 03 00 00 00 01 00 0e \"BI.V1Api.Track\" 00 02 \"/1\" 00 00 00 12 "
                        "0a 00 00 00 03 11 06 07 \"uid\" 11 04 8f 00 11 06 00")));
    auto back = Packet::decode(request.encode(ObjectEncoding::Amf3));
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back.value(), request);
}

// Two messages follow the header, so a body read too far or not far enough would spoil what comes
// after it.
TEST(Packet, HeadersAndAmf0BodiesRoundTrip) {
    Packet p{0,
             {{"Credentials", true, Value(typed("", {{"userid", "me"}}))}},
             {{"Echo", "/2", Value(Array{Value(1.0)})}, {"Echo", "/3", Value("x")}}};
    Bytes bytes = p.encode(ObjectEncoding::Amf0);
    auto back = Packet::decode(bytes);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back.value(), p);
    EXPECT_NE(inspect(back.value()).find("header \"Credentials\" (must understand)"), std::string::npos);
}

// The first body really takes 15 bytes and the second 5, whatever their length fields say. The
// decoder must find the end of a body by parsing its value, or it would miss the start of the
// second message.
TEST(Packet, ReplyIsReadByStructureNotByItsLengthField) {
    // Servers echo "/1/onResult" with a constant length: here 0xffffffff, then 0 in a second message.
    Bytes reply = hex("00 03 00 00 00 02 00 0b \"/1/onResult\" 00 04 \"null\" ff ff ff ff "
                      "11 0a 0b 01 0f \"HResult\" 04 00 01 "
                      "00 0b \"/2/onStatus\" 00 04 \"null\" 00 00 00 00 02 00 02 \"no\"");
    auto r = Packet::decode(reply);
    ASSERT_TRUE(r) << r.error().text();
    const Packet& p = r.value();
    ASSERT_EQ(p.messages.size(), 2u);
    EXPECT_EQ(p.messages[0].targetUri, "/1/onResult");
    EXPECT_EQ(p.messages[0].responseUri, "null");
    EXPECT_EQ(p.messages[0].body.get("HResult"), Value(0));
    EXPECT_EQ(p.messages[1].body, Value("no"));
}

// Sharing a string table stops at the end of a body. With one table for the whole packet, the
// second "x" would shrink to the reference 06 00 and the body to three bytes.
TEST(Packet, EachBodyHasItsOwnReferenceTables) {
    Packet p{3, {}, {{"A", "/1", Value("x")}, {"B", "/2", Value("x")}}};
    Bytes bytes = p.encode(ObjectEncoding::Amf3);
    // "x" is written inline in both bodies.
    EXPECT_EQ(toHex(bytes), toHex(hex("00 03 00 00 00 02 00 01 \"A\" 00 02 \"/1\" 00 00 00 04 11 06 03 \"x\" "
                                      "00 01 \"B\" 00 02 \"/2\" 00 00 00 04 11 06 03 \"x\"")));
    // A body that refers to a string of the previous body is refused.
    Bytes bad = hex("00 03 00 00 00 02 00 01 \"A\" 00 02 \"/1\" 00 00 00 04 11 06 03 \"x\" "
                    "00 01 \"B\" 00 02 \"/2\" 00 00 00 03 11 06 00");
    EXPECT_FALSE(Packet::decode(bad));
}

// The inputs end at different stages: before the version, before the counts, inside a header,
// inside a target name, and where a body value should start. The last one shows that a declared
// length of 0 does not stand for an absent body.
TEST(Packet, TruncatedOrBrokenPacketsFail) {
    for (const char* bytes : {"", "00 03", "00 03 00 01 00 01 \"h\"", "00 03 00 00 00 01 00 05 \"/1\"",
                              "00 03 00 00 00 01 00 01 \"a\" 00 01 \"b\" 00 00 00 00"}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(Packet::decode(hex(bytes)));
    }
}

} // namespace
} // namespace kite::amf
