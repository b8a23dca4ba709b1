// The AMF3 encoder's reference tables on long lists (past their first sizes, and past the point where a
// list reserves room for its rest) and across several writes.

#include "Hex.h"

#include "platform/amf/Amf.h"

#include <gtest/gtest.h>

#include <string>

namespace kite::amf {
namespace {

using test::hex;
using test::toHex;

struct LongList {
    const char* name;
    Value value;
    Bytes tail; ///< the last bytes of the encoding: items written as references
};

/// A string reference to `index`: the marker, then the index shifted left once as a U29 (one byte
/// below 64, two below 8192).
Bytes stringReference(int index) {
    const int u29 = index << 1;
    if (u29 < 0x80) return {0x06, std::uint8_t(u29)};
    return {0x06, std::uint8_t(0x80 | (u29 >> 7)), std::uint8_t(u29 & 0x7F)};
}

std::vector<LongList> longLists() {
    // 3000 texts, then the same again: each repeat is a reference to the text's first place.
    Array texts;
    Bytes repeats;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3000; ++i) {
            texts.dense.push_back(Value(std::string("s").append(std::to_string(i))));
            if (round == 1) {
                Bytes ref = stringReference(i);
                repeats.insert(repeats.end(), ref.begin(), ref.end());
            }
        }
    }

    // 1000 objects of one class, half of them sharing one Traits and half each with an equal copy of
    // its own (a traits reference either way), then the first object again: object 1 (the array is 0).
    auto card = std::make_shared<const Traits>(Traits{"velmi.Card", {"Id", "Word"}, false, false});
    Array cards;
    for (int i = 0; i < 1000; ++i) {
        auto traits = i % 2 == 0 ? card : std::make_shared<const Traits>(*card);
        cards.dense.push_back(Value(Object(traits, {Value(i), Value(i % 3 == 0 ? "cat" : "dog")})));
    }
    cards.dense.push_back(cards.dense.front());

    // 600 text keys, each holding one shared date: written once, then object 1 (the dictionary is 0).
    Dictionary dates;
    const Value day = Value::date(86400000.0);
    for (int i = 0; i < 600; ++i)
        dates.set(std::string("k").append(std::to_string(i)), day);

    return {
        {"repeated texts", Value(texts), repeats},
        {"objects sharing traits", Value(cards), hex("0a 02")},
        {"dictionary of one shared date", Value(dates), hex("08 02")},
    };
}

TEST(Amf3Encoder, LongListsKeepEveryReference) {
    for (const LongList& list : longLists()) {
        SCOPED_TRACE(list.name);
        const Bytes bytes = Amf3Encoder::encode(list.value);
        const std::string tail = toHex(list.tail);
        ASSERT_GE(toHex(bytes).size(), tail.size());
        EXPECT_EQ(toHex(bytes).substr(toHex(bytes).size() - tail.size()), tail);
        auto back = Amf3Decoder::decode(bytes);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(back.value(), list.value);
        EXPECT_EQ(Amf3Encoder::encode(back.value()), bytes);
    }
}

TEST(Amf3Encoder, LaterWritesNeverReferToValuesGoneSince) {
    // Each array is dropped after its write; a new one at the same address is still a new array.
    Amf3Encoder encoder;
    for (int i = 0; i < 3; ++i)
        encoder.write(Value(Array{i}));
    EXPECT_EQ(toHex(encoder.bytes()), toHex(hex("09 03 01 04 00 09 03 01 04 01 09 03 01 04 02")));

    // After resetReferences the same value and text are written in full again.
    Bytes out;
    Amf3Encoder again(out);
    const Value shared(Array{"a"});
    again.write(shared);
    again.write(shared);
    again.resetReferences();
    again.write(shared);
    EXPECT_EQ(toHex(out), toHex(hex("09 03 01 06 03 \"a\" 09 00 09 03 01 06 03 \"a\"")));
}

} // namespace
} // namespace kite::amf
