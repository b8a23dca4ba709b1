// AMF values. Sections, in order:
//   helpers            node making, number hashing, UTF-8 repair for JSON, hex
//   type names         typeName
//   making values      placeholders, weak copies, adopting a decoded value's content, dates and XML
//   reading values     the as* accessors, members by name and index, class names and identity
//   JSON               toJson
//   comparing          operator== and equals (each pair of containers once)
//   hashing            hash and ValueHash (bounded depth)

#include "platform/amf/Value.h"

#include "platform/amf/Array.h"
#include "platform/amf/ClassRegistry.h"
#include "platform/amf/Dictionary.h"
#include "platform/amf/Object.h"
#include "platform/amf/Vector.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace kite::amf {

namespace detail {

// Nothing in a node tells what it holds. The type tag sits in the Value next to the pointer, so a
// node must be read only through a Value whose tag matches its Holder.
struct Node {
    virtual ~Node() = default;
    /// Objects of the same decode that a back-reference may point to, kept alive with the decoded
    /// value they came with (see Value::keepAlive).
    mutable std::vector<std::shared_ptr<const Node>> keptAlive;
};

// T follows from the Value's type: double for a Date, std::string for both XML kinds, and the
// class of the same name for containers and vectors.
template <class T> struct Holder final : Node {
    explicit Holder(T d) : data(std::move(d)) {}
    T data;
};

} // namespace detail

namespace {

using NodePtr = std::shared_ptr<const detail::Node>;

// The Holder is made non-const and only its pointer adds const. That is what makes the const_cast
// in moveData legal, so do not change this to make_shared of a const Holder.
template <class T> NodePtr makeNode(T data) {
    return std::make_shared<detail::Holder<T>>(std::move(data));
}

// The accessors return references, so their result for a mismatched type needs storage that
// outlives the call. These shared empties provide it.
const std::string EMPTY_TEXT;
const Bytes EMPTY_BYTES;
const Array EMPTY_ARRAY;
const Object EMPTY_OBJECT;
const Dictionary EMPTY_DICTIONARY;
const IntVector EMPTY_INT_VECTOR;
const UintVector EMPTY_UINT_VECTOR;
const DoubleVector EMPTY_DOUBLE_VECTOR;
const ObjectVector EMPTY_OBJECT_VECTOR;
// What get and at return by reference when there is nothing to return.
const Value UNDEFINED;

// Plain == would make a NaN differ from itself. A copy that shares its node compares equal by
// identity, so a separately built one with the same NaN has to compare equal too.
bool sameDouble(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Must agree with sameDouble: the two zeros, and NaNs of different payloads, have different bits
// but count as equal, so both cases are settled before the bits are hashed.
std::size_t hashDouble(double d) {
    if (d == 0) return 0; // +0 and −0 are equal
    if (std::isnan(d)) return std::hash<std::uint64_t>{}(0x7ff8000000000000ULL); // every NaN alike
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(d));
}

// The seed is shifted and mixed into itself, so the order of the calls matters: hashing a then b
// normally differs from b then a. Overflow wraps, as the arithmetic is unsigned.
void combine(std::size_t& seed, std::size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

/// Valid UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF) stays as it is; every
/// byte that does not start a valid sequence becomes U+FFFD.
std::string repairUtf8(const std::string& text) {
    // Gives the length (1 to 4) of the valid sequence starting at i, or 0 if there is none. The
    // lead byte sets the length and, through lo and hi, the range allowed for the second byte. E0
    // 80 80 fails because 80 is below A0 (overlong), and ED A0 80 because A0 is above 9F (a
    // surrogate).
    auto sequenceLength = [&](std::size_t i) -> std::size_t {
        // Plain char may be signed, and a byte such as C3 would then be negative and fail the
        // range tests below.
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned char c = byte(i);
        if (c < 0x80) return 1;
        std::size_t n;
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out on purpose: they could only begin an overlong form, so they fall
        // through to 0, as do stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c == 0xE0)
            n = 3, lo = 0xA0;
        else if (c == 0xED)
            n = 3, hi = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF)
            n = 3;
        else if (c == 0xF0)
            n = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3)
            n = 4;
        else if (c == 0xF4)
            n = 4, hi = 0x8F;
        else
            return 0;
        // Must come before the reads of the following bytes; a sequence cut off by the end of the
        // text counts as invalid.
        if (i + n > text.size()) return 0;
        if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
        // The narrowed range concerns the second byte alone; the third and fourth may be any
        // continuation byte.
        for (std::size_t k = 2; k < n; ++k)
            if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
        return n;
    };
    // The first pass looks for the first bad byte, so that text which is already valid is returned
    // without being rebuilt piece by piece.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = sequenceLength(i);
        if (n == 0) break;
        i += n;
    }
    if (i == text.size()) return text;
    // Everything before the first bad byte is known to be valid and is copied in one go.
    std::string out(text, 0, i);
    while (i < text.size()) {
        std::size_t n = sequenceLength(i);
        // Step one byte, not a whole sequence, so that what follows a bad lead byte is looked at
        // afresh: C3 41 gives U+FFFD and then "A", while a final E2 82 gives two U+FFFD.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

// JSON has no notation for NaN or the infinities, so they are turned into null while the tree is
// built.
nlohmann::json jsonNumber(double d) {
    return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
}

// Two lower-case digits per byte, high half first: the byte 0xA3 gives "a3" and 0x0A gives "0a".
std::string hex(const Bytes& bytes) {
    static const char* DIGITS = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

// Both conditions are needed: an object that merely bears one of these class names but is sent
// with ordinary members has no element list in its content. size() and at() rely on this test
// before they forward to content().
bool isCollection(const Object& o) {
    return o.traits().externalizable &&
           (o.className() == Object::ARRAY_COLLECTION || o.className() == Object::ARRAY_LIST);
}

} // namespace

// --- type names ----------------------------------------------------------------------------------

const char* typeName(Type type) {
    // There is no default case, so a compiler can warn when a new Type is left out here. The
    // return after the switch serves values outside the enumeration.
    switch (type) {
    case Type::Undefined:
        return "undefined";
    case Type::Null:
        return "null";
    case Type::Boolean:
        return "boolean";
    case Type::Integer:
        return "integer";
    case Type::Double:
        return "double";
    case Type::String:
        return "string";
    case Type::XmlDocument:
        return "xmldocument";
    case Type::Date:
        return "date";
    case Type::Array:
        return "array";
    case Type::Object:
        return "object";
    case Type::Xml:
        return "xml";
    case Type::ByteArray:
        return "bytearray";
    case Type::IntVector:
        return "vector<int>";
    case Type::UintVector:
        return "vector<uint>";
    case Type::DoubleVector:
        return "vector<double>";
    case Type::ObjectVector:
        return "vector<object>";
    case Type::Dictionary:
        return "dictionary";
    }
    return "unknown";
}

// Each of these constructors makes a new node, so two Values built from equal data are == but have
// different identities. Copying a Value shares the node and keeps the identity.
Value::Value(Array array) : _type(Type::Array), _data(makeNode(std::move(array))) {}
Value::Value(Object object) : _type(Type::Object), _data(makeNode(std::move(object))) {}
Value::Value(Dictionary dictionary) : _type(Type::Dictionary), _data(makeNode(std::move(dictionary))) {}
Value::Value(Bytes bytes) : _type(Type::ByteArray), _data(makeNode(std::move(bytes))) {}
Value::Value(IntVector vector) : _type(Type::IntVector), _data(makeNode(std::move(vector))) {}
Value::Value(UintVector vector) : _type(Type::UintVector), _data(makeNode(std::move(vector))) {}
Value::Value(DoubleVector vector) : _type(Type::DoubleVector), _data(makeNode(std::move(vector))) {}
Value::Value(ObjectVector vector) : _type(Type::ObjectVector), _data(makeNode(std::move(vector))) {}

// Takes the type on trust: the node must hold the T that payload() will ask for under this type.
Value::Value(Type type, std::shared_ptr<const detail::Node> node) : _type(type), _data(std::move(node)) {}

// The index picks the weak alternative of the variant explicitly; isBackReference() and type()
// test for that same index.
Value::Value(Type type, std::weak_ptr<const detail::Node> node)
    : _type(type), _data(std::in_place_index<WEAK>, std::move(node)) {}

// --- making values -------------------------------------------------------------------------------

Value Value::placeholder(Type type) {
    // These four are the types whose content can hold other Values, and so can lead back to
    // themselves. Anything else asked for here is a programming error.
    switch (type) {
    case Type::Array:
        return Value(type, makeNode(Array{}));
    case Type::Object:
        return Value(type, makeNode(Object{}));
    case Type::ObjectVector:
        return Value(type, makeNode(ObjectVector{}));
    case Type::Dictionary:
        return Value(type, makeNode(Dictionary{}));
    default:
        throw std::logic_error("amf: only containers can be referred back to");
    }
}

// Needs a strong node: std::get throws std::bad_variant_access for an inline value or for one that
// is already weak. The copy has the same identity but does not keep the node alive.
Value Value::weakCopy() const {
    return Value(_type, std::weak_ptr<const detail::Node>(std::get<NodePtr>(_data)));
}

namespace {

/// Moves the data of `from` into `to`; both hold a T that was made without const (makeNode).
template <class T> void moveData(const detail::Node& to, const detail::Node& from) {
    // The casts are unchecked, so the caller has to pick T by the type of both values, as adopt
    // does. The data moves into the existing Holder, which keeps its address.
    auto& target = const_cast<detail::Holder<T>&>(static_cast<const detail::Holder<T>&>(to));
    auto& source = const_cast<detail::Holder<T>&>(static_cast<const detail::Holder<T>&>(from));
    target.data = std::move(source.data);
}

} // namespace

// Const because the Value itself does not change, only the node it points to. Weak copies handed
// out earlier point to that same node, so they see the content as soon as it arrives. The node of
// `content` is left moved-from, so nothing else should still be reading it.
void Value::adopt(Value&& content) const {
    // Index 5 is the strong node in Data. Inline values and back-references are refused here,
    // before std::get and the unchecked casts in moveData.
    if (content._type != _type || content._data.index() != 5 || _data.index() != 5)
        throw std::logic_error("amf: a placeholder takes content of its own type");
    const detail::Node& to = *std::get<NodePtr>(_data);
    const detail::Node& from = *std::get<NodePtr>(content._data);
    switch (type()) {
    case Type::Array:
        return moveData<Array>(to, from);
    case Type::Object:
        return moveData<Object>(to, from);
    case Type::ObjectVector:
        return moveData<ObjectVector>(to, from);
    case Type::Dictionary:
        return moveData<Dictionary>(to, from);
    // Reached by types that do have a node but cannot contain Values, such as a date or a byte
    // array.
    default:
        throw std::logic_error("amf: only containers can be referred back to");
    }
}

// Hangs the nodes of `values` on this value's own node, so all copies of the value share them and
// they are released with that node. An inline value or a back-reference has no node of its own to
// hang them on, and the call does nothing.
void Value::keepAlive(const std::vector<Value>& values) const {
    const auto* own = std::get_if<NodePtr>(&_data);
    if (!own || !*own) return;
    for (const Value& v : values) {
        const auto* node = std::get_if<NodePtr>(&v._data);
        // A node that held itself strongly would never be freed, hence the test against its own
        // address. Inline values and back-references in the list are passed over.
        if (node && *node && node->get() != own->get()) (*own)->keptAlive.push_back(*node);
    }
}

// Valid for a back-reference only, as std::get throws for any other alternative. Callers test the
// index first, as type() and toJson do.
bool Value::expired() const {
    return std::get<WEAK>(_data).expired();
}

// Gives nullptr for inline values and for a back-reference whose object is gone. The pointer does
// not own anything.
const detail::Node* Value::node() const {
    if (const auto* strong = std::get_if<NodePtr>(&_data)) return strong->get();
    // Not expired means an owner outside holds the node for as long as the caller looks at it.
    if (const auto* weak = std::get_if<WEAK>(&_data)) return weak->lock().get();
    return nullptr;
}

// A null record becomes the Null value rather than an object. The pointer is tested before it is
// moved from, as the condition is evaluated first.
Value::Value(std::shared_ptr<const Record> record)
    : Value(record ? Value(Type::Object, makeNode(ClassRegistry::global().fromRecord(std::move(record))))
                   : Value(nullptr)) {}

// Unlike a plain double, a date lives in a node and so has an identity: two dates of the same
// millisecond are ==, yet they are two different keys under ValueKeyEqual.
Value Value::date(double millis) {
    return Value(Type::Date, makeNode(millis));
}

// Holds the same payload as xmlDocument and differs from it in the type alone. That is enough to
// make the two unequal, since == compares types first.
Value Value::xml(std::string text) {
    return Value(Type::Xml, makeNode(std::move(text)));
}

Value Value::xmlDocument(std::string text) {
    return Value(Type::XmlDocument, makeNode(std::move(text)));
}

// Asks type(), not _type: an expired back-reference then reports Null and gets nullptr here,
// instead of having its null node dereferenced. The cast relies on each type being paired with the
// T its constructor used.
template <class T> const T* Value::payload(Type type) const {
    if (this->type() != type) return nullptr;
    return &static_cast<const detail::Holder<T>&>(*node()).data;
}

// --- reading values ------------------------------------------------------------------------------

bool Value::asBool(bool fallback) const {
    // There is no conversion from other types: the integer 1 gives the fallback, not true.
    return isBool() ? std::get<bool>(_data) : fallback;
}

std::int32_t Value::asInt(std::int32_t fallback) const {
    if (isInteger()) return std::get<std::int32_t>(_data);
    if (isDouble()) {
        double d = std::get<double>(_data);
        // Casting a double outside the int32 range is undefined behaviour, so the range is tested
        // first; a NaN fails the test and gives the fallback. 2147483647.9 passes and is cut to
        // 2147483647, and −3.7 becomes −3.
        if (d >= -2147483648.0 && d < 2147483648.0) return static_cast<std::int32_t>(d);
    }
    return fallback;
}

double Value::asDouble(double fallback) const {
    if (isInteger()) return std::get<std::int32_t>(_data);
    if (isDouble()) return std::get<double>(_data);
    return fallback;
}

// The text is stored inside the Value itself, not in a shared node, so the reference is good only
// as long as this very Value is neither destroyed nor assigned to.
const std::string& Value::asString() const {
    return isString() ? std::get<std::string>(_data) : EMPTY_TEXT;
}

const std::string& Value::asXml() const {
    if (const auto* p = payload<std::string>(Type::Xml)) return *p;
    if (const auto* p = payload<std::string>(Type::XmlDocument)) return *p;
    return EMPTY_TEXT;
}

// A date may itself hold NaN, so isDate() is what tells that from a value of another type.
double Value::asDate() const {
    const auto* p = payload<double>(Type::Date);
    return p ? *p : std::numeric_limits<double>::quiet_NaN();
}

const Bytes& Value::asBytes() const {
    const auto* p = payload<Bytes>(Type::ByteArray);
    return p ? *p : EMPTY_BYTES;
}

// The reference points into the shared node, so it stays valid while some owner holds that node,
// even after this Value is gone.
const Array& Value::asArray() const {
    const auto* p = payload<Array>(Type::Array);
    return p ? *p : EMPTY_ARRAY;
}

const Object& Value::asObject() const {
    const auto* p = payload<Object>(Type::Object);
    return p ? *p : EMPTY_OBJECT;
}

const Dictionary& Value::asDictionary() const {
    const auto* p = payload<Dictionary>(Type::Dictionary);
    return p ? *p : EMPTY_DICTIONARY;
}

const IntVector& Value::asIntVector() const {
    const auto* p = payload<IntVector>(Type::IntVector);
    return p ? *p : EMPTY_INT_VECTOR;
}

const UintVector& Value::asUintVector() const {
    const auto* p = payload<UintVector>(Type::UintVector);
    return p ? *p : EMPTY_UINT_VECTOR;
}

const DoubleVector& Value::asDoubleVector() const {
    const auto* p = payload<DoubleVector>(Type::DoubleVector);
    return p ? *p : EMPTY_DOUBLE_VECTOR;
}

const ObjectVector& Value::asObjectVector() const {
    const auto* p = payload<ObjectVector>(Type::ObjectVector);
    return p ? *p : EMPTY_OBJECT_VECTOR;
}

// A member that is present but undefined looks the same as an absent one here; has() tells them
// apart.
const Value& Value::get(std::string_view name) const {
    switch (type()) {
    case Type::Object:
        return asObject().get(name);
    case Type::Array: {
        // Names are looked up in the associative part only: get("0") does not reach the first
        // dense element, which is what at(0) is for.
        const Value* v = asArray().associative.find(name);
        return v ? *v : UNDEFINED;
    }
    case Type::Dictionary: {
        const Value* v = asDictionary().find(name);
        return v ? *v : UNDEFINED;
    }
    default:
        return UNDEFINED;
    }
}

Value Value::get(std::string_view name, Value fallback) const {
    // Presence decides, not the value found: a member that is present and undefined is returned as
    // undefined, without the fallback.
    if (!has(name)) return fallback;
    return get(name);
}

bool Value::has(std::string_view name) const {
    switch (type()) {
    case Type::Object:
        return asObject().has(name);
    case Type::Array:
        return asArray().associative.contains(name);
    case Type::Dictionary:
        return asDictionary().find(name) != nullptr;
    default:
        return false;
    }
}

// Counts what at() can return. Since at() gives a reference to a Value, the int, uint and double
// vectors, whose items are plain numbers, count as 0. An array with 3 dense and 2 associative
// entries has size 3.
std::size_t Value::size() const {
    switch (type()) {
    case Type::Array:
        return asArray().dense.size();
    case Type::ObjectVector:
        return asObjectVector().items.size();
    case Type::Object:
        return isCollection(asObject()) ? asObject().content().size() : 0;
    default:
        return 0;
    }
}

const Value& Value::at(std::size_t index) const {
    switch (type()) {
    case Type::Array:
        return index < asArray().dense.size() ? asArray().dense[index] : UNDEFINED;
    case Type::ObjectVector:
        return index < asObjectVector().items.size() ? asObjectVector().items[index] : UNDEFINED;
    case Type::Object:
        return isCollection(asObject()) ? asObject().content().at(index) : UNDEFINED;
    default:
        return UNDEFINED;
    }
}

const std::string& Value::className() const {
    return isObject() ? asObject().className() : EMPTY_TEXT;
}

// Null for anything but an object. dynamic_cast passes null through, so as<R>() and is<R>() need
// no type check of their own.
const Record* Value::recordPointer() const {
    return isObject() ? asObject().record().get() : nullptr;
}

std::shared_ptr<const Record> Value::sharedRecord() const {
    return isObject() ? asObject().record() : std::shared_ptr<const Record>();
}

// A back-reference and the object it refers to give the same address, which is how the encoders
// and dictionary keys recognise them as one.
const void* Value::identity() const {
    return node();
}

// --- JSON ----------------------------------------------------------------------------------------

nlohmann::json Value::toJson() const {
    using nlohmann::json;
    // Has to come before the switch: type() reports a live back-reference as its container, and
    // going into it would recurse without end. An expired one reports Null and is written as null
    // below.
    if (isBackReference() && !expired()) return CIRCULAR_JSON;
    switch (type()) {
    case Type::Undefined:
    case Type::Null:
        return nullptr;
    case Type::Boolean:
        return asBool();
    case Type::Integer:
        return asInt();
    case Type::Double:
        return jsonNumber(asDouble());
    case Type::String:
        // The JSON library throws by default when it is asked to write text that is not valid
        // UTF-8, so texts and keys are repaired on the way in.
        return repairUtf8(asString());
    case Type::Xml:
    case Type::XmlDocument:
        return repairUtf8(asXml());
    case Type::Date:
        return jsonNumber(asDate());
    case Type::ByteArray:
        return hex(asBytes());
    case Type::Array: {
        const Array& a = asArray();
        // One associative entry turns the whole array into a JSON object, with the dense indices
        // as text keys: dense [a, b] with x = c gives {"0": a, "1": b, "x": c}.
        if (a.associative.empty()) {
            json out = json::array();
            for (const Value& v : a.dense)
                out.push_back(v.toJson());
            return out;
        }
        json out = json::object();
        for (std::size_t i = 0; i < a.dense.size(); ++i)
            out[std::to_string(i)] = a.dense[i].toJson();
        // Written after the dense part, so an associative entry named like an index takes that
        // key.
        for (const auto& [k, v] : a.associative)
            out[repairUtf8(k)] = v.toJson();
        return out;
    }
    case Type::Object: {
        const Object& o = asObject();
        // An externalizable object is shown as its content alone, with neither class name nor
        // members around it.
        if (o.traits().externalizable) return o.content().toJson();
        json out = json::object();
        // Values and names are paired by position, so the traits need at least as many names as
        // there are sealed values.
        for (std::size_t i = 0; i < o.sealedValues().size(); ++i)
            out[repairUtf8(o.traits().sealedNames[i])] = o.sealedValues()[i].toJson();
        for (const auto& [k, v] : o.dynamicMembers())
            out[repairUtf8(k)] = v.toJson();
        return out;
    }
    case Type::IntVector:
        return asIntVector().items;
    case Type::UintVector:
        return asUintVector().items;
    case Type::DoubleVector: {
        json out = json::array();
        for (double d : asDoubleVector().items)
            out.push_back(jsonNumber(d));
        return out;
    }
    case Type::ObjectVector: {
        json out = json::array();
        for (const Value& v : asObjectVector().items)
            out.push_back(v.toJson());
        return out;
    }
    case Type::Dictionary: {
        const Dictionary& d = asDictionary();
        // A single key that is not a string switches the whole dictionary to pairs: {1: true}
        // gives [[1, true]]. An empty dictionary keeps the initial true and gives {}.
        bool textKeys = true;
        for (const auto& entry : d)
            textKeys = textKeys && entry.first.isString();
        if (textKeys) {
            json out = json::object();
            for (const auto& [k, v] : d)
                out[repairUtf8(k.asString())] = v.toJson();
            return out;
        }
        json out = json::array();
        // json::array is spelled out because the library reads a braced list as an object when
        // each of its elements is a two-element array starting with a string.
        for (const auto& [k, v] : d)
            out.push_back(json::array({k.toJson(), v.toJson()}));
        return out;
    }
    }
    return nullptr;
}

// --- comparing -----------------------------------------------------------------------------------

bool Value::operator==(const Value& other) const {
    // The types as reported now are compared, so the integer 5 and the double 5.0 differ, and a
    // back-reference whose object is gone equals Null.
    Type t = type();
    if (t != other.type()) return false;
    switch (t) {
    case Type::Undefined:
    case Type::Null:
        return true;
    case Type::Boolean:
        return asBool() == other.asBool();
    case Type::Integer:
        return asInt() == other.asInt();
    case Type::Double:
        return sameDouble(asDouble(), other.asDouble());
    case Type::String:
        return asString() == other.asString();
    default:
        break;
    }
    // The inline types have returned above, so both sides have a node here, and the same node
    // means the same content.
    if (identity() == other.identity()) return true;
    switch (t) {
    case Type::Xml:
    case Type::XmlDocument:
        return asXml() == other.asXml();
    case Type::Date:
        return sameDouble(asDate(), other.asDate());
    case Type::ByteArray:
        return asBytes() == other.asBytes();
    case Type::IntVector:
        return asIntVector() == other.asIntVector();
    case Type::UintVector:
        return asUintVector() == other.asUintVector();
    case Type::DoubleVector:
        return asDoubleVector() == other.asDoubleVector();
    default:
        return equals(other);
    }
}

namespace {

/// The pairs of containers met so far in the comparison under way on this thread; nullptr between
/// comparisons.
thread_local std::set<std::pair<const void*, const void*>>* comparing = nullptr;

} // namespace

// Containers compare member by member, each pair of containers once per comparison: a pair met again
// (on a cycle, or shared twice) counts as equal, since its first comparison decides the result. That
// holds because every comparison is a conjunction: a pair that differs makes the whole result false at
// once.
bool Value::equals(const Value& other) const {
    std::set<std::pair<const void*, const void*>> seen;
    // The outermost call on the thread lends its set to the comparison. Calls nested in it, made
    // when containers compare their members, find the pointer set and leave their own set unused.
    bool top = comparing == nullptr;
    if (top) comparing = &seen;
    // Clears the pointer on every way out, exceptions included; otherwise it would go on pointing
    // to a set that died with this call.
    struct Done {
        bool top;
        ~Done() {
            if (top) comparing = nullptr;
        }
    } done{top};
    // The pair is recorded before its members are compared, which is what ends a cycle. For two
    // arrays that each contain just themselves, the first call records (a, b), the member
    // comparison meets (a, b) again and returns true, and the arrays are equal.
    if (!comparing->emplace(identity(), other.identity()).second) return true;
    switch (type()) {
    case Type::Array:
        return asArray() == other.asArray();
    case Type::Object:
        return asObject() == other.asObject();
    case Type::ObjectVector:
        return asObjectVector() == other.asObjectVector();
    case Type::Dictionary:
        return asDictionary() == other.asDictionary();
    default:
        return false;
    }
}

// --- hashing -------------------------------------------------------------------------------------

std::size_t Value::hash() const {
    return hash(0);
}

// The type starts the seed, so for the simple kinds undefined gives 0, null 1, false 2 and true 3.
// Integers, doubles and strings are hashed without it.
std::size_t Value::hash(int depth) const {
    Type t = type();
    std::size_t seed = static_cast<std::size_t>(t);
    switch (t) {
    case Type::Undefined:
    case Type::Null:
        return seed;
    case Type::Boolean:
        return seed + (asBool() ? 1 : 0);
    case Type::Integer:
        return std::hash<std::int32_t>{}(asInt());
    case Type::Double:
        return hashDouble(asDouble());
    case Type::String:
        // Mixing in the type here would break lookups by std::string_view, which hash the bare
        // text.
        return std::hash<std::string_view>{}(asString()); // the same as ValueHash of the text
    case Type::Xml:
    case Type::XmlDocument:
        combine(seed, std::hash<std::string_view>{}(asXml()));
        return seed;
    case Type::Date:
        combine(seed, hashDouble(asDate()));
        return seed;
    case Type::ByteArray: {
        const Bytes& b = asBytes();
        combine(seed, std::hash<std::string_view>{}(
                          std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
        return seed;
    }
    default:
        break;
    }
    // Containers: their size, and their first entries while the depth lasts.
    auto first = [](const auto& items) { return std::min<std::size_t>(items.size(), HASH_ITEMS); };
    // With HASH_DEPTH at 4, depths 0 to 2 go into their entries and depth 3 mixes in no more than
    // sizes and a class name. This bound is also what stops the recursion on a cycle, as
    // back-references are followed like other values.
    bool deeper = depth + 1 < HASH_DEPTH;
    switch (t) {
    case Type::Array: {
        const Array& a = asArray();
        // The full sizes go in even though at most HASH_ITEMS entries are read, so long arrays
        // that differ only in length past that point still tend to hash apart.
        combine(seed, a.dense.size());
        combine(seed, a.associative.size());
        if (!deeper) return seed;
        for (std::size_t i = 0; i < first(a.dense); ++i)
            combine(seed, a.dense[i].hash(depth + 1));
        for (std::size_t i = 0; i < first(a.associative); ++i) {
            combine(seed, std::hash<std::string_view>{}(a.associative.at(i).first));
            combine(seed, a.associative.at(i).second.hash(depth + 1));
        }
        return seed;
    }
    case Type::Object: {
        const Object& o = asObject();
        combine(seed, std::hash<std::string_view>{}(o.className()));
        combine(seed, o.dynamicMembers().size());
        if (!deeper) return seed;
        for (std::size_t i = 0; i < first(o.sealedValues()); ++i)
            combine(seed, o.sealedValues()[i].hash(depth + 1));
        for (std::size_t i = 0; i < first(o.dynamicMembers()); ++i) {
            combine(seed, std::hash<std::string_view>{}(o.dynamicMembers().at(i).first));
            combine(seed, o.dynamicMembers().at(i).second.hash(depth + 1));
        }
        // The content counts as a level of its own, so an object wrapped around an array uses up
        // two.
        combine(seed, o.content().hash(depth + 1));
        return seed;
    }
    // The numeric vectors ignore the depth limit: their items hold no further Values, and reading
    // at most HASH_ITEMS of them is bounded already.
    case Type::IntVector:
        combine(seed, asIntVector().items.size());
        for (std::size_t i = 0; i < first(asIntVector().items); ++i)
            combine(seed, std::hash<std::int32_t>{}(asIntVector().items[i]));
        return seed;
    case Type::UintVector:
        combine(seed, asUintVector().items.size());
        for (std::size_t i = 0; i < first(asUintVector().items); ++i)
            combine(seed, std::hash<std::uint32_t>{}(asUintVector().items[i]));
        return seed;
    case Type::DoubleVector:
        combine(seed, asDoubleVector().items.size());
        for (std::size_t i = 0; i < first(asDoubleVector().items); ++i)
            combine(seed, hashDouble(asDoubleVector().items[i]));
        return seed;
    case Type::ObjectVector: {
        const auto& items = asObjectVector().items;
        combine(seed, items.size());
        if (!deeper) return seed;
        for (std::size_t i = 0; i < first(items); ++i)
            combine(seed, items[i].hash(depth + 1));
        return seed;
    }
    case Type::Dictionary: {
        const Dictionary& d = asDictionary();
        combine(seed, d.size());
        if (!deeper) return seed;
        std::size_t n = 0;
        // Entries are reached by iterator here, so the limit is kept with a counter instead of
        // first().
        for (auto it = d.begin(); it != d.end() && n < HASH_ITEMS; ++it, ++n) {
            combine(seed, it->first.hash(depth + 1));
            combine(seed, it->second.hash(depth + 1));
        }
        return seed;
    }
    default:
        return seed;
    }
}

// Must match ValueKeyEqual, which compares addresses as soon as one side has an identity: anything
// with a node is hashed by address, and the content hash is left to inline values and expired
// back-references.
std::size_t ValueHash::operator()(const Value& v) const {
    if (const void* id = v.identity()) return std::hash<const void*>{}(id);
    return v.hash();
}

// Has to give the same number as the String case of Value::hash, or a text key would be looked for
// in the wrong bucket.
std::size_t ValueHash::operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
}

} // namespace kite::amf
