/*
 * Pins down, character for character, the text that inspect() prints for values and packets, so a
 * change in layout, escaping or number format shows up here. The cases build their values directly
 * and compare the whole output, with no encoding or decoding in between. They share no state, and
 * the tables go on after a mismatch.
 */
#include "Hex.h"

#include "platform/amf/Amf.h"

#include <gtest/gtest.h>

namespace kite::amf {
namespace {

using test::hex;

// An int and a double of the same amount must print differently: 1 as "int 1", 1.0 as "double
// 1.0". The typed object lists its sealed HResult first; note is not among the traits' names, so
// it lands below the dynamic line.
TEST(Inspect, KeepsTheAmfTypesApart) {
    Object typed(Traits{"DV.UI", {"HResult"}, true, false});
    typed.set("HResult", 0);
    typed.set("note", 1.0);
    Dictionary d{{"backgroundMp3", true}, {"n", 1}, {"d", 1.0}, {"o", typed}};
    EXPECT_EQ(inspect(Value(d)), "dictionary (4) {\n"
                                 "  \"backgroundMp3\" => true\n"
                                 "  \"n\" => int 1\n"
                                 "  \"d\" => double 1.0\n"
                                 "  \"o\" => object DV.UI dynamic {\n"
                                 "    HResult: int 0\n"
                                 "    -- dynamic --\n"
                                 "    note: double 1.0\n"
                                 "  }\n"
                                 "}");
}

TEST(Inspect, ScalarsDatesBytesVectorsAndEscapes) {
    struct Case {
        Value value;
        const char* text;
    };
    std::vector<Case> cases = {
        {Value(), "undefined"},
        {Value(nullptr), "null"},
        {Value(2.5e-7), "double 2.5e-07"},
        {Value(std::nan("")), "double NaN"},
        {Value("a\"b\n\x01\xff\xe4\xb8\xad"), "\"a\\\"b\\n\\u0001\\xff\xe4\xb8\xad\""},
        {Value::date(1704067200123.0), "date 2024-01-01T00:00:00.123Z"},
        {Value::xml("<a/>"), "xml \"<a/>\""},
        {Value(Bytes{1, 0xab}), "bytearray (2) 01 ab"},
        {Value(IntVector{true, {1, -2}}), "vector<int> (2, fixed) [1, -2]"},
        {Value(Array{}), "array (0 dense, 0 associative) []"},
        {Value(Object{}), "object (anonymous) dynamic {}"},
        {Value(Dictionary(true)), "dictionary (0, weak keys) {}"},
        {Value(Object::externalizable(Object::ARRAY_COLLECTION, Value(Array{1}))),
         "object flex.messaging.io.ArrayCollection externalizable array (1 dense, 0 associative) [\n  [0] "
         "int 1\n]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inspect(c.value), c.text);
}

TEST(Inspect, DatesForEveryYearAnAmfDateHolds) {
    struct Case {
        double millis;
        const char* text;
    };
    // The pairs sit on the edges of the year format: four digits up to 9999, then a sign and six
    // digits. Year 32768 is the first that a signed 16-bit year could not hold. A fraction of a
    // millisecond is cut from the date itself and shown in brackets after it.
    const Case cases[] = {
        {0, "date 1970-01-01T00:00:00.000Z"},
        {-1, "date 1969-12-31T23:59:59.999Z"},
        {253402300799999, "date 9999-12-31T23:59:59.999Z"},
        {253402300800000, "date +010000-01-01T00:00:00.000Z"},
        {971890963199999, "date +032767-12-31T23:59:59.999Z"},
        {971890963200000, "date +032768-01-01T00:00:00.000Z"},
        {8.64e15, "date +275760-09-13T00:00:00.000Z"},
        {-62135596800000, "date 0001-01-01T00:00:00.000Z"},
        {-62167219200001, "date -000001-12-31T23:59:59.999Z"},
        {-8.64e15, "date -271821-04-20T00:00:00.000Z"},
        {8.64e15 + 1, "date 8640000000000001.0"}, // past what a date holds: the number as it is
        {1.5, "date 1970-01-01T00:00:00.001Z (1.5 ms)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inspect(Value::date(c.millis)), c.text) << c.millis;
}

TEST(Inspect, PacketsListHeadersAndMessages) {
    Packet p{3, {}, {{"/1/onResult", "null", Value(1)}}};
    EXPECT_EQ(inspect(p), "packet version 3, 0 header(s), 1 message(s)\n"
                          "message \"/1/onResult\" response \"null\":\n"
                          "  int 1");
}

} // namespace
} // namespace kite::amf
