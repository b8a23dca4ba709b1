/*
 * Decodes typed objects into C++ records and encodes records back as typed objects. A registry
 * ties a class name to a record type and its member pointers; a test fills it first and then
 * passes it to the decoder through DecodeOptions. The wire input comes from encoding a plain
 * object that has the class name. A decoded record is reached through as<T>(), while get() and
 * className() keep working on the same value. Encoding a record has no options to carry a
 * registry, so that test registers its classes in the global one.
 */
#include "Hex.h"

#include "platform/amf/Amf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace kite::amf {
namespace {

using test::hex;
using test::toHex;

// The initial values matter: a member that is absent from the wire keeps them.
struct TestResult : Record {
    int HResult = 0;
    std::string Exception;
};

// The member types decide what is accepted. The optional text takes null and undefined as no
// value, while the plain string it inherits refuses null. Extra can hold an array as it came.
struct TestCharge : TestResult {
    int Status = 0;
    int TVStatus = 0;
    std::optional<std::string> SID;
    double Ratio = 0;
    bool Flag = false;
    Value Extra;
};

// T.Charge lists the inherited members again by pointer, since registering T.Result does not pass
// its members on. The 8 after SID is the longest text it takes: 8 characters fit and 9 fail.
void registerTestClasses(ClassRegistry& registry) {
    registry.add<TestResult>("T.Result",
                             {{"HResult", &TestResult::HResult}, {"Exception", &TestResult::Exception}});
    registry.add<TestCharge>("T.Charge", {{"HResult", &TestCharge::HResult},
                                          {"Exception", &TestCharge::Exception},
                                          {"Status", &TestCharge::Status},
                                          {"TVStatus", &TestCharge::TVStatus},
                                          {"SID", &TestCharge::SID, 8},
                                          {"Ratio", &TestCharge::Ratio},
                                          {"Flag", &TestCharge::Flag},
                                          {"Extra", &TestCharge::Extra}});
}

// The traits name no members, so each one travels with its name. That lets a test leave some out,
// add unknown ones or give one the wrong type.
Value reply(const char* className, std::initializer_list<std::pair<const char*, Value>> members) {
    Object o(Traits{className, {}, true, false});
    for (const auto& [k, v] : members)
        o.set(k, v);
    return Value(o);
}

// Options hold a pointer to the registry, which has to stay alive during the decode. The object is
// encoded first so that the record is built from real AMF3 bytes.
Result<Value> decodeWith(const ClassRegistry& registry, const Value& wire) {
    DecodeOptions options;
    options.registry = &registry;
    return Amf3Decoder::decode(Amf3Encoder::encode(wire), options);
}

TEST(ClassRegistry, RegisteredClassDecodesIntoItsRecord) {
    ClassRegistry registry;
    registerTestClasses(registry);
    auto r =
        decodeWith(registry, reply("T.Charge", {{"HResult", -2147467259.0}, // an HRESULT sent as a double
                                                {"Status", 3},
                                                {"TVStatus", 1},
                                                {"SID", "S42"},
                                                {"Ratio", 2},
                                                {"Unknown", "ignored"}}));
    ASSERT_TRUE(r) << r.error().text();
    const TestCharge* c = r.value().as<TestCharge>();
    // as<T>() gives a null pointer when the value is not that record, so this has to come before
    // the members are read.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->HResult, -2147467259);
    EXPECT_EQ(c->Status, 3);
    EXPECT_EQ(c->TVStatus, 1);
    EXPECT_EQ(c->SID, "S42");
    // Sent as the integer 2: a double member takes an integer.
    EXPECT_EQ(c->Ratio, 2.0);
    EXPECT_EQ(c->Exception, ""); // missing: keeps its default
    EXPECT_FALSE(c->Flag);
    EXPECT_TRUE(r.value().is<TestResult>()); // a TestCharge is a TestResult
    EXPECT_FALSE(r.value().has("Unknown"));  // members the record lacks are dropped
    EXPECT_EQ(r.value().get("TVStatus"), Value(1));
    EXPECT_EQ(r.value().className(), "T.Charge");
}

TEST(ClassRegistry, AMemberThatDoesNotFitFailsTheWholeDecode) {
    ClassRegistry registry;
    registerTestClasses(registry);
    struct Case {
        const char* member;
        Value value;
        const char* error;
    };
    // Conversion is strict in both directions. An int member takes a double only if it is whole
    // and in range, so 2147500037 and -2147483649 fail, and so do 1.5 and NaN. Text is not parsed
    // as a number, a boolean is not an int, and 1 is not a boolean.
    const Case cases[] = {
        {"HResult", 2147500037.0, "member HResult of \"T.Charge\" does not take double 2147500037"},
        {"HResult", -2147483649.0, "does not take double"},
        {"HResult", 1.5, "does not take double 1.5"},
        {"HResult", std::nan(""), "does not take double"},
        {"Status", "1", "member Status of \"T.Charge\" does not take a text of 1 bytes"},
        {"TVStatus", true, "does not take a value of type boolean"},
        {"SID", 42, "member SID of \"T.Charge\" does not take integer 42"},
        {"SID", std::string(9, 'x'), "does not take a text of 9 bytes"},
        {"Exception", nullptr, "does not take a value of type null"},
        {"Flag", 1, "member Flag"},
    };
    for (const auto& c : cases) {
        // When the case is about Status itself, the second entry replaces the valid 3, because
        // setting a name again keeps the last value.
        Value wire = reply("T.Charge", {{"Status", 3}, {c.member, c.value}});
        auto r = decodeWith(registry, wire);
        ASSERT_FALSE(r) << c.member << " " << c.error;
        EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().text();
        // Offset 0 is where the object starts, not where the unfitting member lies.
        EXPECT_EQ(r.error().offset, 0u) << "the failure points at the object";
        // Nested in a packet-like array, the whole value fails, not just the member.
        EXPECT_FALSE(decodeWith(registry, Value(Array{1, wire})));
    }
}

TEST(ClassRegistry, MembersJustInsideTheirLimitsFit) {
    ClassRegistry registry;
    registerTestClasses(registry);
    auto r = decodeWith(registry, reply("T.Charge", {{"HResult", -2147483648.0},
                                                     {"Status", 2147483647.0}, // an integral double
                                                     {"TVStatus", -1},
                                                     {"SID", std::string(8, 'x')},
                                                     {"Flag", true},
                                                     {"Extra", Value(Array{1})}}));
    ASSERT_TRUE(r) << r.error().text();
    const TestCharge* c = r.value().as<TestCharge>();
    ASSERT_NE(c, nullptr);
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not give an int constant.
    EXPECT_EQ(c->HResult, -2147483647 - 1);
    EXPECT_EQ(c->Status, 2147483647);
    EXPECT_EQ(c->TVStatus, -1);
    EXPECT_EQ(c->SID, std::string(8, 'x'));
    EXPECT_TRUE(c->Flag);
    EXPECT_EQ(c->Extra, Value(Array{1}));
    // Null and undefined both leave the optional text empty instead of failing the decode.
    for (Value absent : {Value(nullptr), Value()}) {
        auto noSid = decodeWith(registry, reply("T.Charge", {{"SID", absent}}));
        ASSERT_TRUE(noSid);
        EXPECT_EQ(noSid.value().as<TestCharge>()->SID, std::nullopt);
    }
}

TEST(ClassRegistry, OtherClassesAndAnonymousObjectsStayPlain) {
    ClassRegistry registry;
    registerTestClasses(registry);
    // The empty name stands for an anonymous object, which must not match a registered class even
    // though its member names do.
    for (const char* name : {"T.Other", ""}) {
        SCOPED_TRACE(name);
        auto r = decodeWith(registry, reply(name, {{"HResult", 0}}));
        ASSERT_TRUE(r);
        EXPECT_TRUE(r.value().isObject());
        EXPECT_EQ(r.value().as<TestResult>(), nullptr);
        EXPECT_EQ(r.value().get("HResult"), Value(0));
    }
    // Without a registry nothing is typed.
    DecodeOptions plain;
    // Set to null on purpose: decoding without options does find classes in the global registry,
    // as the record round trip below relies on.
    plain.registry = nullptr;
    auto r = Amf3Decoder::decode(Amf3Encoder::encode(reply("T.Result", {{"HResult", 0}})), plain);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r.value().is<TestResult>());
}

TEST(ClassRegistry, Amf0TypedObjectsBecomeRecordsToo) {
    ClassRegistry registry;
    registerTestClasses(registry);
    DecodeOptions options;
    options.registry = &registry;
    // AMF0 has no integers, so HResult arrives as the double 1.0 and has to pass the same
    // whole-number check to fit an int.
    auto r = Amf0Decoder::decode(
        Amf0Encoder::encode(reply("T.Result", {{"HResult", 1.0}, {"Exception", "e"}})), options);
    ASSERT_TRUE(r);
    const TestResult* t = r.value().as<TestResult>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->HResult, 1);
    EXPECT_EQ(t->Exception, "e");
}

TEST(ClassRegistry, RecordsEncodeAsSealedObjectsOfTheirClass) {
    ClassRegistry& global = ClassRegistry::global();
    // Must come before the record is put in a Value and encoded, as the class name and member
    // order come from this registration.
    registerTestClasses(global);
    TestResult result;
    result.HResult = -1;
    result.Exception = "x";
    Value v(result);
    // The record goes out sealed, with its members in the order of registration: 0x23 is two
    // members << 4 plus the inline bits, and 11 is the length of "T.Result", 8*2+1.
    EXPECT_EQ(toHex(Amf3Encoder::encode(v)),
              toHex(hex("0a 23 11 \"T.Result\" 0f \"HResult\" 13 \"Exception\" 04 ff ff ff ff 06 03 \"x\"")));
    // Decoding with the same registry gives the record back, equal.
    auto r = Amf3Decoder::decode(Amf3Encoder::encode(v));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value(), v);
    EXPECT_EQ(r.value().as<TestResult>()->Exception, "x");
    // Changing a member of the object drops the record.
    Object changed = r.value().asObject();
    // Works on a copy of the object. Once a member is set by name, the object could differ from
    // the typed record, so it is treated as plain from then on.
    changed.set("HResult", 0);
    EXPECT_FALSE(Value(changed).is<TestResult>());
    // The global registry lives as long as the process, so the classes are removed to keep them
    // out of tests that run later.
    global.clear();
}

TEST(ClassRegistry, ProgrammingErrorsThrow) {
    ClassRegistry registry;
    // Naming a member twice is a mistake in the program, not in the input, so it throws instead of
    // returning a failed result.
    EXPECT_THROW(registry.add<TestResult>(
                     "T.Twice", {{"HResult", &TestResult::HResult}, {"HResult", &TestResult::HResult}}),
                 std::logic_error);
    // This registry has no entry for TestResult, so there is no class name to give the record.
    EXPECT_THROW(registry.fromRecord(std::make_shared<TestResult>()), std::logic_error);
    // An empty record pointer turns into the null value and needs no registration.
    EXPECT_EQ(Value(std::shared_ptr<const Record>()), Value(nullptr));
}

} // namespace
} // namespace kite::amf
