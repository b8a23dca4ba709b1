#pragma once

#include "platform/amf/Record.h"

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kite::amf {

class Array;
class Object;
class Dictionary;
template <class T> struct Vector;
struct ObjectVector;
using IntVector = Vector<std::int32_t>;
using UintVector = Vector<std::uint32_t>;
using DoubleVector = Vector<double>;
using Bytes = std::vector<std::uint8_t>;

namespace detail {
struct Node;
}

/// The kinds of AMF value, in the order of their AMF3 markers (0x00 .. 0x11).
enum class Type : std::uint8_t {
    Undefined,
    Null,
    Boolean,
    Integer,
    Double,
    String,
    XmlDocument,
    Date,
    Array,
    Object,
    Xml,
    ByteArray,
    IntVector,
    UintVector,
    DoubleVector,
    ObjectVector,
    Dictionary,
};

/// Lower-case name of a type ("integer", "dictionary"), for messages.
const char* typeName(Type type);

/// One AMF value of any AMF3 type. Values are immutable and cheap to copy: arrays, objects, dates,
/// byte arrays, XML, vectors and dictionaries are shared between copies, and a shared one is written
/// once and then referenced by the encoders, as AMF does for the same object met twice. To change one,
/// copy out its data (asDictionary() ...), change that and make a new Value of it.
///
/// Integers hold the AMF3 range −2^28 .. 2^28−1; an integer outside it becomes a double, as it travels.
///
/// A decoded value may refer back to an object that contains it (a cycle, which AMF3 allows): such a
/// back-reference holds its object weakly, so a cycle frees itself with its last outside owner. The
/// decoded value keeps every object of its decode alive, so a back-reference reads as its object while
/// the decoded value is held, and as null once only a part of it is kept; comparison, JSON and the
/// readable text stop at it, and the encoders write it as a reference again.
///
///     Value v = Dictionary{{"backgroundMp3", true}, {"quillanQrcode", 1}};
///     bool music = v.get("backgroundMp3").asBool();
///     int qr = v.get("quillanQrcode").asInt();
///     if (const ChargeVI* reply = result.as<ChargeVI>()) use(reply->TVStatus);
class Value {
public:
    static constexpr std::int32_t INT29_MIN = -(1 << 28);
    static constexpr std::int32_t INT29_MAX = (1 << 28) - 1;

    Value() = default; ///< undefined
    Value(std::nullptr_t) : _type(Type::Null) {}
    Value(bool b) : _type(Type::Boolean), _data(b) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T n)
        : _type(fitsInt29(n) ? Type::Integer : Type::Double), _data(numberData(n)) {}
    Value(double d) : _type(Type::Double), _data(d) {}
    Value(const char* text) : Value(std::string(text)) {}
    Value(std::string_view text) : Value(std::string(text)) {}
    Value(std::string text) : _type(Type::String), _data(std::move(text)) {}
    template <class T> Value(T*) = delete; ///< no pointer becomes a boolean by accident
    Value(Array array);
    Value(Object object);
    Value(Dictionary dictionary);
    Value(Bytes bytes); ///< a ByteArray
    Value(IntVector vector);
    Value(UintVector vector);
    Value(DoubleVector vector);
    Value(ObjectVector vector);
    /// A registered record, as an object of its wire class (ClassRegistry::global()). A record type that
    /// is not registered is a programming error.
    Value(std::shared_ptr<const Record> record);
    template <std::derived_from<Record> R>
    Value(const R& record) : Value(std::make_shared<const R>(record)) {}

    static Value null() { return Value(nullptr); }
    static Value undefined() { return Value(); }
    /// A date, in milliseconds since 1970-01-01 00:00:00 UTC.
    static Value date(double millis);
    static Value xml(std::string text);         ///< an E4X XML value (marker 0x0B)
    static Value xmlDocument(std::string text); ///< a legacy XMLDocument (marker 0x07)

    /// The type; Null for a back-reference whose object is gone.
    Type type() const { return _data.index() == WEAK && expired() ? Type::Null : _type; }
    bool isUndefined() const { return type() == Type::Undefined; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isXml() const { return type() == Type::Xml || type() == Type::XmlDocument; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }
    bool isByteArray() const { return type() == Type::ByteArray; }
    bool isVector() const { return type() >= Type::IntVector && type() <= Type::ObjectVector; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    /// Whether this refers back to an object that contains it (held weakly, see above).
    bool isBackReference() const { return _data.index() == WEAK; }

    /// The boolean, or `fallback` for any other type.
    bool asBool(bool fallback = false) const;
    /// The integer; a double that fits in 32 bits gives its integral part; `fallback` for anything else.
    std::int32_t asInt(std::int32_t fallback = 0) const;
    /// The number (integer or double), or `fallback`.
    double asDouble(double fallback = 0) const;
    /// The text of a string, else the empty text.
    const std::string& asString() const;
    /// The text of an XML or XMLDocument value, else the empty text.
    const std::string& asXml() const;
    /// Milliseconds since the epoch of a date, else NaN.
    double asDate() const;
    /// The data of the matching type, else an empty one.
    const Bytes& asBytes() const;
    const Array& asArray() const;
    const Object& asObject() const;
    const Dictionary& asDictionary() const;
    const IntVector& asIntVector() const;
    const UintVector& asUintVector() const;
    const DoubleVector& asDoubleVector() const;
    const ObjectVector& asObjectVector() const;

    /// Member lookup by name: an object's member (an ObjectProxy's proxied object's), an array's
    /// associative entry, or a dictionary's entry under that text key. Undefined when absent.
    const Value& get(std::string_view name) const;
    /// The same, giving `fallback` when absent.
    Value get(std::string_view name, Value fallback) const;
    bool has(std::string_view name) const;
    /// Elements of a dense array, an object vector, or an ArrayCollection or ArrayList; 0 / undefined
    /// for anything else or out of range.
    std::size_t size() const;
    const Value& at(std::size_t index) const;
    /// The class name of an object; empty for an anonymous object or another type.
    const std::string& className() const;

    /// The record of a decoded object of a registered class, if it is an R (or derives from one).
    template <class R> const R* as() const { return dynamic_cast<const R*>(recordPointer()); }
    template <class R> bool is() const { return as<R>() != nullptr; }
    template <class R> std::shared_ptr<const R> record() const {
        return std::dynamic_pointer_cast<const R>(sharedRecord());
    }

    /// JSON for traces and the events channel: objects and text-keyed dictionaries as JSON objects,
    /// other dictionaries as [key, value] pairs, dates as milliseconds, byte arrays as hex text,
    /// undefined, NaN and infinities as null, a back-reference as the text CIRCULAR_JSON; text that is
    /// not valid UTF-8 is repaired.
    nlohmann::json toJson() const;

    static constexpr const char* CIRCULAR_JSON = "[circular]";

    /// Same type and equal content (NaN equals NaN). Shared data compares equal at once; two graphs with
    /// cycles are equal when they unfold to equal values, and each pair of objects is compared once.
    bool operator==(const Value& other) const;
    /// Content hash that agrees with ==. It looks at most HASH_DEPTH levels deep and at the first
    /// HASH_ITEMS entries of each level, so that it stays cheap on any graph.
    std::size_t hash() const;
    static constexpr int HASH_DEPTH = 4;
    static constexpr std::size_t HASH_ITEMS = 16;
    /// The address of the shared data, nullptr for an inline value (and a back-reference whose object is
    /// gone); the encoders' reference key, and the key of an object in a Dictionary.
    const void* identity() const;

private:
    friend class Amf3Decoder;
    friend class Amf0Decoder;
    friend class ObjectTable;

    using Data = std::variant<std::monostate, bool, std::int32_t, double, std::string,
                              std::shared_ptr<const detail::Node>, std::weak_ptr<const detail::Node>>;
    static constexpr std::size_t WEAK = 6; ///< the index of the weak node in Data

    // The data is always built in place: assigning to a constructed variant draws false "may be used
    // uninitialized" warnings from GCC 12 with the sanitizers.
    template <std::integral T> static constexpr bool fitsInt29(T n) {
        return std::cmp_greater_equal(n, INT29_MIN) && std::cmp_less_equal(n, INT29_MAX);
    }
    template <std::integral T> static Data numberData(T n) {
        return fitsInt29(n) ? Data(std::in_place_index<2>, static_cast<std::int32_t>(n))
                            : Data(std::in_place_index<3>, static_cast<double>(n));
    }
    Value(Type type, std::shared_ptr<const detail::Node> node);
    Value(Type type, std::weak_ptr<const detail::Node> node);

    // What the decoders use to read a cycle: an empty container made before its content, a weak copy
    // of it that the content holds, and the content moved into it once read (the placeholder is not
    // shared with anything but its weak copies until then).
    static Value placeholder(Type type); ///< Array, Object, ObjectVector or Dictionary
    Value weakCopy() const;
    void adopt(Value&& content) const;
    // A decoded value keeps every object of its decode alive, so that a back-reference never outlives
    // its object while the value is held, even when the object itself was dropped from the graph (a
    // dictionary entry replaced by a later one of the same key). None of them holds the value strongly
    // (it is the last one finished), so this makes no cycle.
    void keepAlive(const std::vector<Value>& values) const;

    bool expired() const;
    const detail::Node* node() const;
    std::size_t hash(int depth) const;
    bool equals(const Value& other) const;

    template <class T> const T* payload(Type type) const;
    const Record* recordPointer() const;
    std::shared_ptr<const Record> sharedRecord() const;

    Type _type = Type::Undefined;
    Data _data;
};

/// Hash and equality of dictionary keys, as a flash.utils.Dictionary keys its entries: an object key
/// (anything that has an identity(): arrays, objects, dates, XML, byte arrays, vectors, dictionaries)
/// is the object itself, so two distinct objects of equal content are two keys; any other key (undefined,
/// null, booleans, numbers, strings) is its value. Both also take a text key as std::string_view, which
/// matches a string key.
struct ValueHash {
    using is_transparent = void;
    std::size_t operator()(const Value& v) const;
    std::size_t operator()(std::string_view text) const;
};
struct ValueKeyEqual {
    using is_transparent = void;
    bool operator()(const Value& a, const Value& b) const {
        if (a.identity() || b.identity()) return a.identity() == b.identity();
        return a == b;
    }
    bool operator()(const Value& a, std::string_view b) const { return a.isString() && a.asString() == b; }
};

} // namespace kite::amf
