// Byte-exact AMF3 vectors laid out by the AMF 3 specification's grammar, checked in both directions:
// encoding the value gives the bytes, and decoding the bytes gives the value back.

#include "Hex.h"

#include "platform/amf/Amf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kite::amf {
namespace {

using test::hex;
using test::toHex;

// A default Object has no class name and no sealed members. It opens with 0a 0b 01, where 0b is
// binary 1011: inline object, inline traits, not externalizable, dynamic; 01 is the empty class
// name.
Object dynamicObject(std::initializer_list<std::pair<const char*, Value>> members) {
    Object o;
    for (const auto& [k, v] : members)
        o.set(k, v);
    return o;
}

// Both members are named in the traits, so they are sealed and their values follow in that order
// without names. The traits header is 2 members << 4 plus the two inline bits: 0x23.
Object resultObject(int hresult, const char* exception) {
    Object o(Traits{"DV.UI", {"HResult", "Exception"}});
    o.set("HResult", hresult);
    o.set("Exception", exception);
    return o;
}

// The name appears in failure output through SCOPED_TRACE. The bytes are text for hex(): pairs of
// hex digits, with literal characters in quotes.
struct Vector3 {
    const char* name;
    Value value;
    const char* bytes;
};

// Builds the table anew for each call, so the encoding test and the decoding test work from the
// same list without sharing objects.
std::vector<Vector3> vectors() {
    // Made once and placed twice in an array, so both elements are one object. The second is then
    // written 0a 02: low bit clear for a reference, index 2 >> 1 = 1.
    Value shared = Value(dynamicObject({{"a", 1}}));
    // One day in milliseconds. A date takes a place in the object table as arrays do, so with the
    // array at index 0 its repeat is 08 02.
    Value day = Value::date(86400000.0);
    // Braces make this one dense element with the value 2, not two elements. On the wire the named
    // part comes first and is closed by the empty string 01, then the dense part follows.
    Array mixed{2};
    mixed.associative.set("a", 1);

    // Two distinct objects of one class: the second carries a traits reference.
    Array twoResults{Value(resultObject(0, "")), Value(resultObject(-1, "x"))};

    // The expected bytes list the entries in the order they are set here, so reordering these
    // calls changes the vector.
    Dictionary settings;
    settings.set("backgroundMp3", true);
    settings.set("quillanQrcode", 1);
    settings.set("quillanDeviceSID", "S42");

    // The argument sets the weak-keys flag, the 01 after the entry count. The key 1 stays an
    // integer on the wire, 04 01, and is not turned into text.
    Dictionary weak(true);
    weak.set(1, "x");

    // A U29 holds seven bits in each of its first three bytes and eight in a fourth. So 128 is 81
    // 00, and 2097152, which is 2^21, needs the long form 80 c0 80 00. Lengths and counts are
    // shifted left with the low bit set: "hello" has 5 characters, giving 0b. Items of the numeric
    // vectors are plain fixed-width numbers instead.
    return {
        {"undefined", Value(), "00"},
        {"null", Value(nullptr), "01"},
        {"false", Value(false), "02"},
        {"true", Value(true), "03"},
        // The U29 boundaries: 1, 2, 3 and 4 bytes.
        {"int 0", Value(0), "04 00"},
        {"int 127", Value(127), "04 7f"},
        {"int 128", Value(128), "04 81 00"},
        {"int 16383", Value(16383), "04 ff 7f"},
        {"int 16384", Value(16384), "04 81 80 00"},
        {"int 2097151", Value(2097151), "04 ff ff 7f"},
        {"int 2097152", Value(2097152), "04 80 c0 80 00"},
        {"int 2^28-1", Value(268435455), "04 bf ff ff ff"},
        {"int -1", Value(-1), "04 ff ff ff ff"},
        {"int -2^28", Value(-268435456), "04 c0 80 80 00"},
        // Just outside the 29-bit range integers travel as doubles.
        {"2^28 as double", Value(268435456), "05 41 b0 00 00 00 00 00 00"},
        {"-2^28-1 as double", Value(-268435457), "05 c1 b0 00 00 01 00 00 00"},
        {"double 0.5", Value(0.5), "05 3f e0 00 00 00 00 00 00"},
        {"double 1.0 stays a double", Value(1.0), "05 3f f0 00 00 00 00 00 00"},
        {"empty string", Value(""), "06 01"},
        {"string", Value("hello"), "06 0b \"hello\""},
        {"UTF-8 string", Value("\xc3\xa9"), "06 05 c3 a9"},
        // The empty string is never put in the table, a repeat is a reference.
        {"string references", Value(Array{"a", "", "a", ""}), "09 09 01 06 03 \"a\" 06 01 06 00 06 01"},
        {"xml document", Value::xmlDocument("<a/>"), "07 09 \"<a/>\""},
        {"xml", Value::xml("<a/>"), "0b 09 \"<a/>\""},
        {"date", Value::date(0), "08 01 00 00 00 00 00 00 00 00"},
        {"date reference", Value(Array{day, day}), "09 05 01 08 01 41 94 99 70 00 00 00 00 08 02"},
        {"empty array", Value(Array{}), "09 01 01"},
        {"dense array", Value(Array{1, "b"}), "09 05 01 04 01 06 03 \"b\""},
        {"associative array", Value(mixed), "09 03 03 \"a\" 04 01 01 04 02"},
        {"anonymous empty object", Value(Object{}), "0a 0b 01 01"},
        {"dynamic object", Value(dynamicObject({{"a", 1}})), "0a 0b 01 03 \"a\" 04 01 01"},
        {"sealed object", Value(resultObject(0, "")),
         "0a 23 0b \"DV.UI\" 0f \"HResult\" 13 \"Exception\" 04 00 06 01"},
        {"traits reference", Value(twoResults),
         "09 05 01 0a 23 0b \"DV.UI\" 0f \"HResult\" 13 \"Exception\" 04 00 06 01 0a 01 04 ff ff ff ff 06 03 "
         "\"x\""},
        // The array is object 0, the object is object 1.
        {"object reference", Value(Array{shared, shared}), "09 05 01 0a 0b 01 03 \"a\" 04 01 01 0a 02"},
        {"array collection", Value(Object::externalizable(Object::ARRAY_COLLECTION, Value(Array{1}))),
         "0a 07 43 \"flex.messaging.io.ArrayCollection\" 09 03 01 04 01"},
        {"byte array", Value(Bytes{1, 2, 3}), "0c 07 01 02 03"},
        {"vector<int>", Value(IntVector{false, {1, -1}}), "0d 05 00 00 00 00 01 ff ff ff ff"},
        {"vector<uint> fixed", Value(UintVector{true, {4000000000u}}), "0e 03 01 ee 6b 28 00"},
        {"vector<double>", Value(DoubleVector{false, {0.5}}), "0f 03 00 3f e0 00 00 00 00 00 00"},
        {"vector<*>", Value(ObjectVector{false, "*", {1, nullptr}}), "10 05 00 03 \"*\" 04 01 01"},
        // The settings dictionary as engine-notes give it.
        {"settings dictionary", Value(settings),
         "11 07 00 06 1b \"backgroundMp3\" 03 06 1b \"quillanQrcode\" 04 01 06 21 \"quillanDeviceSID\" 06 07 "
         "\"S42\""},
        {"dictionary with weak keys and an integer key", Value(weak), "11 03 01 04 01 06 03 \"x\""},
    };
}

TEST(Amf3Conformance, EncodesEachVectorByteForByte) {
    for (const auto& v : vectors()) {
        SCOPED_TRACE(v.name);
        // Each call starts with empty reference tables, which is why every vector spells out its
        // first string, object and traits inline.
        EXPECT_EQ(toHex(Amf3Encoder::encode(v.value)), toHex(hex(v.bytes)));
    }
}

TEST(Amf3Conformance, DecodesEachVectorToItsValue) {
    for (const auto& v : vectors()) {
        SCOPED_TRACE(v.name);
        // Kept in a named variable, so the bytes outlive the decoder built on them.
        Bytes bytes = hex(v.bytes);
        Amf3Decoder decoder(bytes);
        auto r = decoder.read();
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r.value(), v.value) << inspect(r.value());
        // Comparing values cannot reveal leftover input; this shows that the value used up the
        // whole vector.
        EXPECT_TRUE(decoder.atEnd());
    }
}

// Bit 28 is the sign. The bytes c0 80 80 01 give 0x10000001, and subtracting 2^29 makes it
// -268435455. The third case is a zero in four bytes where one would do: the longer form is
// accepted.
TEST(Amf3Conformance, IntegersSignExtendFrom29Bits) {
    struct Case {
        const char* bytes;
        std::int32_t value;
    };
    for (const auto& c : std::vector<Case>{{"04 ff ff ff fe", -2},
                                           {"04 c0 80 80 01", -268435455},
                                           {"04 80 80 80 00", 0},
                                           {"04 bf ff ff fe", 268435454}}) {
        SCOPED_TRACE(c.bytes);
        auto r = Amf3Decoder::decode(hex(c.bytes));
        ASSERT_TRUE(r);
        EXPECT_TRUE(r.value().isInteger());
        EXPECT_EQ(r.value().asInt(), c.value);
    }
}

// Re-encoding compares the bits, which tells -0.0 from 0.0. The second check needs Value equality
// to treat a NaN as equal to itself, unlike the built-in comparison of doubles.
TEST(Amf3Conformance, SpecialDoublesSurviveBitForBit) {
    for (double d : {-0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        Bytes bytes = Amf3Encoder::encode(Value(d));
        auto r = Amf3Decoder::decode(bytes);
        ASSERT_TRUE(r);
        EXPECT_EQ(Amf3Encoder::encode(r.value()), bytes);
        EXPECT_EQ(r.value(), Value(d));
    }
    // signbit is needed because -0.0 == 0.0 holds, so an ordinary comparison would accept a lost
    // sign.
    EXPECT_TRUE(std::signbit(Amf3Decoder::decode(hex("05 80 00 00 00 00 00 00 00")).value().asDouble()));
}

// The string table fills with "DV.UI" at 0 and the member name "a" at 1, so 06 02 is index 1. In
// 0a 01 the low bit marks an inline object, and the clear bit above it a reference to traits 0.
TEST(Amf3Conformance, ReferencesResolveAcrossNestingAndSharedTraits) {
    // An object holding an array that holds two more objects of its class: they use the traits
    // reference, and the first one's text "a" comes back from the string table.
    Bytes bytes = hex("0a 13 0b \"DV.UI\" 03 \"a\" 09 05 01 0a 01 06 02 0a 01 04 07");
    auto r = Amf3Decoder::decode(bytes);
    ASSERT_TRUE(r) << r.error().text();
    const Value& outer = r.value();
    EXPECT_EQ(outer.className(), "DV.UI");
    const Value& list = outer.get("a");
    // Stops here on a wrong size, since the lines below index both elements.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(0).className(), "DV.UI");
    EXPECT_EQ(list.at(0).get("a").asString(), "a");
    EXPECT_EQ(list.at(1).get("a").asInt(), 7);
    // The decoded data re-encodes to the same bytes.
    EXPECT_EQ(toHex(Amf3Encoder::encode(outer)), toHex(bytes));
}

} // namespace
} // namespace kite::amf
