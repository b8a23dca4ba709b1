/*
 * Feeds the AMF3 decoder inputs that are broken, cyclic, oversized or repetitive, and checks what
 * it refuses, with which message, and what it makes of the rest. A result tests as false on
 * failure, so the refusal tests assert that before they read the error. The static encode and
 * decode calls start with empty reference tables, while an encoder or decoder object keeps its
 * tables from one write or read to the next. Depth and expansion have default limits that
 * DecodeOptions can replace; the encoder enforces the same default depth by throwing
 * std::length_error.
 */
#include "Hex.h"

#include "platform/amf/Amf.h"
#include "platform/amf/ByteWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kite::amf {
namespace {

using test::hex;

// Builds hex text, not bytes: hex() turns the repeated pattern into input afterwards. A count of
// zero gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(Amf3Decoder, HostileInputFailsCleanlyWithAReason) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Several cases claim far more than they hold. The U29 ff ff ff 7f is 0x1fffff7f: its low bit
    // means inline, and the rest is a count of 268435391. In 0a 05 the bits 101 mean an inline
    // object with a traits reference, index 1.
    std::vector<Case> cases = {
        {"nothing", "", "runs past the end"},
        {"truncated U29", "04 80 80", "runs past the end"},
        {"truncated double", "05 3f f0", "runs past the end"},
        {"string longer than the input", "06 05 \"a\"", "runs past the end"},
        {"string reference into an empty table", "06 00", "string reference 0 is out of range"},
        {"huge dense count", "09 ff ff ff 7f 01", "runs past the end"},
        {"object reference into an empty table", "0a 00", "object reference 0 is out of range"},
        {"traits reference out of range", "0a 05", "traits reference 1 is out of range"},
        {"sealed count larger than the input", "0a ff ff ff f3 01", "runs past the end"},
        {"unknown externalizable class", "0a 07 03 \"X\" 01", "externalizable class \"X\" cannot be read"},
        {"huge byte array", "0c ff ff ff 7f", "runs past the end"},
        {"huge vector<int>", "0d ff ff ff 7f 00", "runs past the end"},
        {"huge vector<double>", "0f 09 00 00 00 00 00", "runs past the end"},
        {"huge dictionary", "11 ff ff ff 7f 00", "runs past the end"},
        {"dictionary missing its value", "11 03 00 04 01", "runs past the end"},
        {"unknown marker", "12", "unknown AMF3 marker 0x12"},
        {"nesting past the depth limit", repeat("09 03 01 ", 200) + "01", "nest deeper than 128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Amf3Decoder::decode(hex(c.bytes));
        // The error exists only on failure, so a case that decodes ends the test here.
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    }
}

// A chain of `levels` arrays, each holding the next; the innermost is empty. Its depth is `levels`.
Value nested(int levels) {
    // The innermost array is already level one, so the loop starts at 1: nested(1) is a single
    // empty array and nested(3) wraps it twice.
    Value v(Array{});
    for (int i = 1; i < levels; ++i)
        v = Value(Array{v});
    return v;
}

TEST(Amf3Decoder, EncoderAndDecoderShareOneDepthLimit) {
    // The literal 126 to 129 below are counted from this limit. If it changes, the test stops here
    // instead of failing in many places.
    ASSERT_EQ(MAX_DEPTH, 128u);
    Bytes deepest = Amf3Encoder::encode(nested(128));
    // 127 arrays with one element each, then the empty one, make exactly 128 levels.
    EXPECT_EQ(deepest, hex(repeat("09 03 01 ", 127) + "09 01 01"));
    auto r = Amf3Decoder::decode(deepest);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r.value(), nested(128));

    // One level more: the decoder refuses it, so the encoder does not write it.
    EXPECT_FALSE(Amf3Decoder::decode(hex(repeat("09 03 01 ", 128) + "09 01 01")));
    try {
        // A plain try block, because the message is checked as well as the type. Reaching the next
        // line means nothing was thrown.
        Amf3Encoder::encode(nested(129));
        ADD_FAILURE() << "no error for 129 levels";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "amf: values nest deeper than 128");
    }
    // Keys and values of a dictionary are a level below it, a primitive at the bottom counts too.
    EXPECT_NO_THROW(Amf3Encoder::encode(Value(Dictionary{{"k", nested(127)}})));
    // The dictionary is level one, so a key 128 deep ends at 129. The value above, 127 deep, ends
    // exactly at 128.
    EXPECT_THROW(Amf3Encoder::encode(Value(Dictionary{{nested(128), 1}})), std::length_error);
    EXPECT_THROW(Amf3Encoder::encode(Value(Array{Value(1), nested(128)})), std::length_error);

    // Remoting packets count as the decoder reads them: the argument list and the switch to AMF3 are
    // levels too, so an argument may be 126 deep.
    for (int levels : {126, 127}) {
        // An argument 126 deep, plus the argument list, plus the switch to AMF3, makes 128. At 127
        // the encoder has to throw, since the decoder would not read the packet back.
        Packet p{3, {}, {{"cmd", "/1", Value(Array{nested(levels)})}}};
        if (levels == 126) {
            auto back = Packet::decode(p.encode(ObjectEncoding::Amf3));
            ASSERT_TRUE(back) << back.error().text();
            EXPECT_EQ(back.value(), p);
        } else {
            EXPECT_THROW(p.encode(ObjectEncoding::Amf3), std::length_error);
        }
    }
    // Here the nested value is itself the body and stays in AMF0, so neither an argument list nor
    // a switch adds a level and the full 128 fit.
    Packet amf0{3, {}, {{"cmd", "/1", nested(128)}}};
    auto back = Packet::decode(amf0.encode(ObjectEncoding::Amf0));
    ASSERT_TRUE(back) << back.error().text();
    // The extra parentheses keep the commas in the braces from being taken as separators of macro
    // arguments.
    EXPECT_THROW((Packet{3, {}, {{"cmd", "/1", nested(129)}}}.encode(ObjectEncoding::Amf0)),
                 std::length_error);
}

// Every input has a reference to a container that is still open. In the dictionary case 11 00 is
// object 0, the dictionary itself, used first as the key and then as the member "p" of the value.
TEST(Amf3Decoder, CyclesDecodeAsBackReferencesAndEncodeAsTheSameReferences) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* json;
    };
    const Case cases[] = {
        {"array that contains itself", "09 03 01 09 00", R"(["[circular]"])"},
        {"object whose sealed member is itself", "0a 13 01 03 \"a\" 0a 00", R"({"a":"[circular]"})"},
        {"dictionary keyed by itself, its value pointing back", "11 03 00 11 00 0a 0b 01 03 \"p\" 11 00 01",
         R"([["[circular]",{"p":"[circular]"}]])"},
        {"ArrayCollection holding itself",
         "0a 07 43 \"flex.messaging.io.ArrayCollection\" 09 05 01 0a 00 04 07", R"(["[circular]",7])"},
        {"vector whose item points to an outer array", "09 03 01 10 03 00 01 09 00", R"([["[circular]"]])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = hex(c.bytes);
        auto r = Amf3Decoder::decode(bytes);
        ASSERT_TRUE(r) << r.error().text();
        // The encoder, toJson(), inspect() and equality all walk the cyclic graph, so each of them
        // has to stop at a back-reference or it would never return.
        EXPECT_EQ(Amf3Encoder::encode(r.value()), bytes);
        EXPECT_EQ(r.value().toJson().dump(), c.json);
        EXPECT_NE(inspect(r.value()).find("circular reference to the enclosing"), std::string::npos);
        // A second decode shares no objects with the first, so equality has to come from the shape
        // and not from identity.
        auto again = Amf3Decoder::decode(bytes);
        EXPECT_EQ(again.value(), r.value()) << "two graphs of one shape are equal";
    }

    // The back-reference is the object itself while the object is held.
    Value self = Amf3Decoder::decode(hex("09 03 01 09 00")).value();
    ASSERT_TRUE(self.at(0).isBackReference());
    EXPECT_EQ(self.at(0).identity(), self.identity());
    // Each at(0) goes through the back-reference into the same array again, so any number of steps
    // ends at the same identity.
    EXPECT_EQ(self.at(0).at(0).at(0).identity(), self.identity());

    // A cycle frees itself with its last outside owner (the sanitizers' leak check sees the rest): a
    // member kept alone then finds its back-reference gone, read as null.
    Value member;
    {
        Value root = Amf3Decoder::decode(hex("11 03 00 11 00 0a 0b 01 03 \"p\" 11 00 01")).value();
        // Copies the object out of the dictionary. It then holds "p" without owning the
        // dictionary, which goes away with root at the end of this block.
        member = root.asDictionary().begin()->second;
        EXPECT_TRUE(member.get("p").isDictionary());
    }
    // The member is still marked as a back-reference but has nothing to point to, so it reads as
    // null, has no identity and is written as 01.
    EXPECT_TRUE(member.get("p").isBackReference());
    EXPECT_TRUE(member.get("p").isNull());
    EXPECT_EQ(member.get("p").identity(), nullptr);
    EXPECT_EQ(Amf3Encoder::encode(member), hex("0a 0b 01 03 \"p\" 01 01"));

    // Graphs that differ past the cycle are not equal.
    EXPECT_NE(Amf3Decoder::decode(hex("09 05 01 09 00 04 01")).value(),
              Amf3Decoder::decode(hex("09 05 01 09 00 04 02")).value());
}

TEST(Amf3Decoder, DictionaryKeysAreObjectsByIdentityAndPrimitivesByValue) {
    // Two arrays equal in content are two keys; a reference to the first is the first again.
    auto two = Amf3Decoder::decode(hex("11 05 00 09 03 01 04 01 06 03 \"x\" 09 03 01 04 01 06 03 \"y\""));
    ASSERT_TRUE(two) << two.error().text();
    // Checks the size first, because keys compared by content would merge the two entries into
    // one.
    ASSERT_EQ(two.value().asDictionary().size(), 2u);
    EXPECT_EQ(Amf3Encoder::encode(two.value()),
              hex("11 05 00 09 03 01 04 01 06 03 \"x\" 09 03 01 04 01 06 03 \"y\""));
    // Here the second key is 09 02, index 1. The dictionary is object 0 and the first array object
    // 1, so both entries have the same key and the later value "y" replaces "x".
    auto same = Amf3Decoder::decode(hex("11 05 00 09 03 01 04 01 06 03 \"x\" 09 02 06 03 \"y\""));
    ASSERT_TRUE(same) << same.error().text();
    ASSERT_EQ(same.value().asDictionary().size(), 1u);
    EXPECT_EQ(same.value().asDictionary().begin()->second, Value("y"));

    // Two separate arrays with equal content, which is what tells identity from equality in the
    // lookups below.
    Value a(Array{1}), b(Array{1});
    Dictionary d;
    d.set(a, "a");
    d.set(b, "b");
    d.set("k", 1);
    d.set(Value::date(0), 1);
    d.set(Value::date(0), 2);
    d.set(2, "int");
    d.set(2, "int again");
    // The six keys are a, b, "k", the two dates and 2. Setting 2 a second time replaced its value,
    // as primitives match by value.
    EXPECT_EQ(d.size(), 6u); // a date is an object: two dates are two keys
    EXPECT_EQ(d.get(a), Value("a"));
    EXPECT_EQ(d.get(b), Value("b"));
    EXPECT_TRUE(d.get(Value(Array{1})).isUndefined()) << "an equal but other object is no key";
    EXPECT_EQ(d.get(Value("k")), Value(1));
    EXPECT_EQ(d.get(2), Value("int again"));
    d.set(a, "a again");
    EXPECT_EQ(d.size(), 6u); // a date is an object: two dates are two keys
    EXPECT_EQ(d.get(a), Value("a again"));
}

// Counting from 0, the array header takes bytes 0 to 2 and the integer bytes 3 and 4, so the bad
// marker is byte 5. The offset names the marker itself, not the position after it.
TEST(Amf3Decoder, ErrorOffsetPointsAtTheBadData) {
    auto r = Amf3Decoder::decode(hex("09 05 01 04 01 12"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().offset, 5u);
    EXPECT_EQ(r.error().text(), "unknown AMF3 marker 0x12 at offset 5");
}

TEST(Amf3Decoder, ReferenceBombsHitTheExpansionBudget) {
    // Each array holds two references to the one before: 40 levels would stand for 2^40 values.
    std::string doubling = "09 51 01 09 01 01"; // 40 dense elements, the first an empty array (object 1)
    // The outer array is object 0 and the empty one object 1, so the array of a given level has
    // that level as its index and points to level - 1. Level 2 refers to index 1, written 02. The
    // highest index, 39, gives 78 and still fits one byte, so the whole input is just 279 bytes.
    for (int level = 2; level <= 40; ++level) {
        Bytes ref;
        ByteWriter(ref).u29(static_cast<std::uint32_t>((level - 1) << 1));
        std::string r = test::toHex(ref);
        doubling += " 09 05 01 09 " + r + " 09 " + r;
    }
    auto bomb = Amf3Decoder::decode(hex(doubling));
    ASSERT_FALSE(bomb);
    EXPECT_NE(bomb.error().message.find("expands past its size limit"), std::string::npos);

    // One long string referenced over and over.
    std::string longString(100000, 'x');
    Bytes many;
    ByteWriter w(many);
    w.u8(0x09);
    // 0x51 above came from the same rule: count * 2 + 1. Here 1000 elements give 2001, which takes
    // two bytes.
    w.u29((1000 << 1) | 1);
    w.u8(0x01);
    w.u8(0x06);
    w.u29((100000 << 1) | 1);
    w.text(longString);
    // Starts at 1 because the first string is already written inline. Each further one is 06 00,
    // two bytes that stand for 100,000 characters, so about 102,000 bytes of input would expand to
    // 100 million.
    for (int i = 1; i < 1000; ++i) {
        w.u8(0x06);
        w.u8(0x00);
    }
    auto strings = Amf3Decoder::decode(many);
    ASSERT_FALSE(strings);
    EXPECT_NE(strings.error().message.find("expands past its size limit"), std::string::npos);
}

TEST(Amf3Decoder, OrdinaryRepeatsStayWellInsideTheBudget) {
    // 20,000 objects of one class sharing their key strings: nothing near the limit.
    Array list;
    // The counterpart to the test above: heavy but honest use of references has to pass. After the
    // first object the class, the member names and "apple" can all be written as references.
    for (int i = 0; i < 20000; ++i) {
        Object o(Traits{"Card", {"Id", "Word"}});
        o.set("Id", i);
        o.set("Word", "apple");
        list.dense.push_back(Value(std::move(o)));
    }
    Bytes bytes = Amf3Encoder::encode(Value(list));
    auto r = Amf3Decoder::decode(bytes);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r.value().size(), 20000u);
}

TEST(Amf3Decoder, OptionsBoundDepthAndBudget) {
    DecodeOptions shallow;
    // Three nested arrays reach the limit and pass; the fourth goes beyond it.
    shallow.maxDepth = 3;
    EXPECT_TRUE(Amf3Decoder::decode(hex("09 03 01 09 03 01 01"), shallow));
    EXPECT_FALSE(Amf3Decoder::decode(hex("09 03 01 09 03 01 09 03 01 01"), shallow));

    DecodeOptions tight;
    tight.expansionBase = 10;
    // With nothing granted per input byte, the budget stays at 10 however long the input is. Three
    // characters fit; thirteen, length byte 1b, do not.
    tight.expansionPerByte = 0;
    EXPECT_TRUE(Amf3Decoder::decode(hex("06 07 \"abc\""), tight));
    EXPECT_FALSE(Amf3Decoder::decode(hex("06 1b \"0123456789abc\""), tight));
}

// The second write gives 06 00 because the encoder object remembers "same". The bytes make sense
// only to a decoder that keeps its table across reads in the same way.
TEST(Amf3Decoder, ReadsSeveralValuesWithSharedTables) {
    Amf3Encoder encoder;
    encoder.write(Value("same"));
    encoder.write(Value("same"));
    EXPECT_EQ(encoder.bytes(), hex("06 09 \"same\" 06 00"));

    Amf3Decoder decoder(encoder.bytes());
    EXPECT_EQ(decoder.read().value(), Value("same"));
    EXPECT_EQ(decoder.read().value(), Value("same"));
    EXPECT_TRUE(decoder.atEnd());
    // Reading past the last value is an ordinary failed result, not an exception.
    EXPECT_FALSE(decoder.read());

    Bytes reference = hex("06 00");
    // The same two bytes given to a new decoder fail, since its string table is empty.
    Amf3Decoder fresh(reference);
    EXPECT_FALSE(fresh.read());
}

// The third key is 00, string reference 0, which is "a": the empty class name takes no place in
// the table. The repeated key changes the value from 1 to 3 but keeps its position before "b".
TEST(Amf3Decoder, DuplicateKeysKeepTheLastValueInTheFirstPlace) {
    auto r = Amf3Decoder::decode(hex("0a 0b 01 03 \"a\" 04 01 03 \"b\" 04 02 00 04 03 01"));
    ASSERT_TRUE(r);
    const auto& members = r.value().asObject().dynamicMembers();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members.at(0).first, "a");
    EXPECT_EQ(members.at(0).second, Value(3));
}

// Looking for each key by scanning the earlier ones would take about 1.25 billion comparisons for
// 50,000 keys. Both set() and the decoder depend on the index here.
TEST(Amf3Decoder, ManyDynamicKeysDecodeInLinearTime) {
    // 50,000 distinct keys: the ordered map's index keeps each insertion constant.
    Object o;
    for (int i = 0; i < 50000; ++i)
        o.set(std::string(1, 'k').append(std::to_string(i)), i);
    Bytes bytes = Amf3Encoder::encode(Value(o));
    auto r = Amf3Decoder::decode(bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value().get("k49999").asInt(), 49999);
    EXPECT_EQ(r.value().asObject().dynamicMembers().size(), 50000u);
}

} // namespace
} // namespace kite::amf
