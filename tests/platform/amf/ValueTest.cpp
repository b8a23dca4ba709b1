/*
 * Checks the value model that the AMF encoders and decoders share: how C++ values are typed on
 * construction, how accessors and look-ups behave on the wrong type, and how equality, hashing and
 * JSON output treat the odd cases. The later tests send one value holding many types through AMF3
 * and AMF0 and compare what comes back. Those round trips lean on the earlier rules, since they
 * compare by content, where NaN equals NaN and an int never equals a double.
 */
#include "Hex.h"

#include "platform/amf/Amf.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace kite::amf {
namespace {

using test::hex;

// An AMF3 integer runs from -268435456 (-2^28) to 268435455 (2^28 - 1). The table takes both ends
// and the first number past each, which must turn into a double without losing its amount,
// whatever C++ integer type it came from.
TEST(Value, IntegersOutsideThe29BitRangeBecomeDoubles) {
    struct Case {
        Value value;
        Type type;
        double number;
    };
    std::vector<Case> cases = {
        {Value(268435455), Type::Integer, 268435455},
        {Value(268435456), Type::Double, 268435456},
        {Value(-268435456), Type::Integer, -268435456},
        {Value(-268435457), Type::Double, -268435457},
        {Value(4000000000u), Type::Double, 4e9},
        {Value(std::int64_t(1) << 40), Type::Double, 1099511627776.0},
        {Value(short(-5)), Type::Integer, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.asDouble(), c.number);
    }
}

TEST(Value, AccessorsGiveTheirFallbackForOtherTypes) {
    Value text("5");
    EXPECT_TRUE(text.isString());
    EXPECT_EQ(text.asInt(7), 7);
    EXPECT_FALSE(text.asBool());
    EXPECT_TRUE(Value(nullptr).asString().empty());
    EXPECT_EQ(Value(2.9).asInt(), 2); // a double's integral part
    // asInt accepts the full 32-bit range, which is wider than the 29 bits of an AMF integer, so a
    // large error code that travels as a double can still be read as an int.
    EXPECT_EQ(Value(-2147467259.0).asInt(), -2147467259);
    EXPECT_EQ(Value(1e10).asInt(-1), -1); // does not fit in 32 bits
    EXPECT_EQ(Value(std::nan("")).asInt(-1), -1);
    EXPECT_TRUE(std::isnan(Value(1).asDate()));
    EXPECT_TRUE(Value(1).asArray().dense.empty());
    EXPECT_EQ(Value(1).get("x"), Value());
    // C++ prefers the built-in conversion from a pointer to bool over a user-defined one to a
    // string, so without a constructor that takes const char* this literal would become true.
    EXPECT_EQ(Value("const char* is text, not a boolean").type(), Type::String);
}

TEST(Value, MemberLookupByNameAcrossObjectsArraysAndDictionaries) {
    Object o(Traits{"DV.UI", {"HResult"}, true, false});
    o.set("HResult", 0);
    o.set("extra", "e");
    Array a;
    a.associative.set("k", 1);
    Dictionary d{{"backgroundMp3", true}, {1, "one"}};
    // A proxy answers look-ups from the object it wraps, so callers need not unwrap it first.
    Value proxy(Object::externalizable(Object::OBJECT_PROXY, Value(o)));

    EXPECT_EQ(Value(o).get("HResult"), Value(0));
    EXPECT_EQ(Value(o).get("extra").asString(), "e");
    EXPECT_EQ(Value(a).get("k"), Value(1));
    EXPECT_EQ(Value(d).get("backgroundMp3"), Value(true));
    EXPECT_EQ(proxy.get("HResult"), Value(0));
    EXPECT_FALSE(Value(d).has("1")); // the text "1" is not the integer key 1
    EXPECT_EQ(Value(d).get("missing", Value(42)), Value(42));
    EXPECT_EQ(Value(o).get("HResult", Value(42)), Value(0));
    // These traits are not dynamic, so the sealed names are the only members the object can have,
    // and setting another one throws instead of being dropped.
    EXPECT_THROW(Object(Traits{"Sealed", {"a"}}).set("b", 1), std::logic_error);
}

TEST(Value, CollectionsAnswerSizeAndAt) {
    Value list(Array{1, 2, 3});
    // size() and at() on a collection reach through to the wrapped array. Index 3 is one past the
    // end of the three elements and gives undefined, not an error.
    Value collection(Object::externalizable(Object::ARRAY_COLLECTION, list));
    EXPECT_EQ(collection.size(), 3u);
    EXPECT_EQ(collection.at(2), Value(3));
    EXPECT_EQ(collection.at(3), Value());
    EXPECT_EQ(Value(ObjectVector{false, "*", {"a"}}).at(0), Value("a"));
    EXPECT_THROW(Object::externalizable("com.example.Custom", Value()), std::logic_error);
}

TEST(Dictionary, KeepsInsertionOrderAndReplacesInPlace) {
    Dictionary d;
    d.set("b", 1);
    d.set("a", 2);
    d.set("b", 3);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.begin()->first, Value("b"));
    EXPECT_EQ(d.begin()->second, Value(3));
    EXPECT_TRUE(d.erase("b"));
    EXPECT_FALSE(d.erase("b"));
    EXPECT_EQ(d.begin()->first, Value("a"));
}

TEST(Dictionary, LargeDictionariesFindEveryKeyAfterErasing) {
    // Past a dozen entries lookups go through the hash index; erasing rebuilds it.
    Dictionary d;
    // Odd numbers become integer keys and even ones text keys, so both kinds share one index. That
    // is why 51 is erased as an integer below and 50 as text.
    for (int i = 0; i < 100; ++i)
        d.set(i % 2 ? Value(i) : Value(std::to_string(i)), i);
    EXPECT_TRUE(d.erase(Value(51)));
    EXPECT_TRUE(d.erase("50"));
    EXPECT_EQ(d.size(), 98u);
    for (int i = 0; i < 100; ++i) {
        Value key = i % 2 ? Value(i) : Value(std::to_string(i));
        EXPECT_EQ(d.has(key), i != 50 && i != 51) << i;
        if (d.has(key)) {
            EXPECT_EQ(d.get(key), Value(i));
        }
    }
    // Adding after the erasures shows that the index still takes new keys, not just that it kept
    // the old ones.
    d.set("new", 1);
    EXPECT_EQ(d.get("new"), Value(1));
}

TEST(Value, EqualityComparesContentAndType) {
    // Unlike the == of plain doubles, NaN equals itself here; otherwise a decoded value holding
    // NaN could not be compared with its source.
    EXPECT_EQ(Value(std::nan("")), Value(std::nan("")));
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value::xml("<a/>"), Value::xmlDocument("<a/>"));
    EXPECT_NE(Value(), Value(nullptr));
    EXPECT_EQ(Value(Array{1, "a"}), Value(Array{1, "a"}));
    EXPECT_NE(Value(Array{1, "a"}), Value(Array{"a", 1}));
    EXPECT_EQ(Value(Dictionary{{1, 2}}).hash(), Value(Dictionary{{1, 2}}).hash());
    // 0.0 and -0.0 are equal as doubles, and keys that compare equal must hash alike or a hash
    // look-up misses them. The next check does the same for bare text, so a string_view can find a
    // text key's bucket.
    EXPECT_EQ(Value(0.0).hash(), Value(-0.0).hash());
    EXPECT_EQ(Value("k").hash(), ValueHash{}(std::string_view("k")));
}

TEST(Value, JsonRenderingForTracesAndEvents) {
    Object o(Traits{"DV.ChargeUI", {"HResult", "SID"}});
    o.set("HResult", -1);
    o.set("SID", nullptr);
    Array mixed{1};
    mixed.associative.set("k", "v");
    Dictionary settings{{"backgroundMp3", false}, {"quillanQrcode", 1}};
    Dictionary keyed{{1, "one"}};

    EXPECT_EQ(Value(o).toJson(), nlohmann::json::parse(R"({"HResult":-1,"SID":null})"));
    EXPECT_EQ(Value(settings).toJson(),
              nlohmann::json::parse(R"({"backgroundMp3":false,"quillanQrcode":1})"));
    // JSON member names must be text, so a dictionary with an integer key becomes a list of [key,
    // value] pairs. One with only text keys, like settings above, becomes a plain object.
    EXPECT_EQ(Value(keyed).toJson(), nlohmann::json::parse(R"([[1,"one"]])"));
    EXPECT_EQ(Value(mixed).toJson(), nlohmann::json::parse(R"({"0":1,"k":"v"})"));
    // JSON has no undefined and no infinity; both must already be null in the tree, because a json
    // number holding infinity would not equal the parsed null.
    EXPECT_EQ(Value(Array{Value(), std::numeric_limits<double>::infinity()}).toJson(),
              nlohmann::json::parse("[null,null]"));
    EXPECT_EQ(Value(Bytes{0xde, 0xad}).toJson(), "dead");
    EXPECT_EQ(Value::date(1000).toJson(), 1000.0);
    // Text that is not UTF-8 is repaired, so dumping never throws.
    nlohmann::json broken = Value(std::string("a\xff\xc3")).toJson();
    // The bytes ff and c3 are each replaced by U+FFFD, which is ef bf bd in UTF-8.
    EXPECT_EQ(broken.dump(), "\"a\xef\xbf\xbd\xef\xbf\xbd\"");
    EXPECT_EQ(Value("\xe4\xb8\xad").toJson().dump(), "\"\xe4\xb8\xad\"");
}

/// One value of every type, with shared parts, for the round trips.
Value everything() {
    Object typed(Traits{"DV.UI", {"HResult", "Exception"}, true, false});
    typed.set("HResult", -2147467259.0);
    typed.set("Exception", "boom");
    typed.set("note", Value::xml("<n/>"));
    // This one Value is used twice in the array, again in the object vector and again inside the
    // proxy, so the encoder has to write references and the decoder has to restore them.
    Value sharedObject(typed);
    Array arr{sharedObject, sharedObject, Value::date(1.5e12), Value(Bytes{0, 255})};
    arr.associative.set("name", "list");
    Dictionary dict(true);
    // Dictionary keys can be any value: here a whole array, itself holding objects, and null.
    dict.set(Value(arr), "array key");
    dict.set(Value(nullptr), Value::xmlDocument("<d/>"));
    Dictionary top{{"undefined", Value()},
                   {"null", nullptr},
                   {"bool", false},
                   {"int", -268435456},
                   {"double", 3.25},
                   {"text", "\xe4\xb8\xad\xe6\x96\x87"},
                   {"array", arr},
                   {"dict", dict},
                   {"ints", IntVector{true, {-1, 2}}},
                   {"uints", UintVector{false, {7}}},
                   {"doubles", DoubleVector{false, {std::nan(""), -0.0}}},
                   {"objects", ObjectVector{false, "DV.UI", {sharedObject}}},
                   {"collection", Object::externalizable(Object::ARRAY_LIST, Value(Array{"x"}))},
                   {"proxy", Object::externalizable(Object::OBJECT_PROXY, sharedObject)}};
    return Value(top);
}

TEST(Value, EveryTypeRoundTripsThroughAmf3) {
    Value v = everything();
    Bytes bytes = Amf3Encoder::encode(v);
    auto r = Amf3Decoder::decode(bytes);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r.value(), v) << inspect(r.value());
    // Encoding the result again compares what equality by content cannot see, such as whether a
    // shared object was written once and referenced or written out twice.
    EXPECT_EQ(Amf3Encoder::encode(r.value()), bytes);
    // The shared object came back as one object, referenced.
    const Value& arr = r.value().get("array");
    EXPECT_EQ(arr.at(0).identity(), arr.at(1).identity());
}

TEST(Value, EveryTypeRoundTripsThroughAmf0) {
    Value v = everything();
    auto r = Amf0Decoder::decode(Amf0Encoder::encode(v));
    ASSERT_TRUE(r) << r.error().text();
    // The top level is a dictionary, so all of it travels as AMF3 behind the switch marker.
    EXPECT_EQ(r.value(), v);

    // A plain AMF0 tree: numbers come back as doubles, shared objects as one.
    Object o;
    // The number is a double on purpose: an int 1 would come back from AMF0 as 1.0, and the two do
    // not compare equal.
    o.set("n", 1.0);
    Value shared(o);
    Value tree(Array{shared, shared, Value::date(5), "s", Value::xmlDocument("<x/>")});
    auto back = Amf0Decoder::decode(Amf0Encoder::encode(tree));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), tree);
    EXPECT_EQ(back.value().at(0).identity(), back.value().at(1).identity());
}

// AMF3 ends the associative part of an array and the dynamic members of an object with an empty
// name, so a real member of that name would cut the list short. AMF0 ends its members the same
// way, and switching to AMF3 does not help here because the name is dynamic, not sealed. The
// encoders therefore throw instead of writing data that reads back differently.
TEST(Amf3Encoder, RefusesWhatAmf3CannotHold) {
    Array emptyKey;
    emptyKey.associative.set("", 1);
    EXPECT_THROW(Amf3Encoder::encode(Value(emptyKey)), std::invalid_argument);
    Object emptyName;
    emptyName.set("", 1);
    EXPECT_THROW(Amf3Encoder::encode(Value(emptyName)), std::invalid_argument);
    EXPECT_THROW(Amf0Encoder::encode(Value(emptyName)), std::invalid_argument);
}

} // namespace
} // namespace kite::amf
