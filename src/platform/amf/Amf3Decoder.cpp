/*
 * Turns AMF3 bytes into Value trees by recursive descent: a marker byte picks a reader, and
 * container readers come back through readValue for their elements. All readers share one
 * DecodeContext with the input position, the nesting depth and the running charge; it belongs
 * either to this decoder or to the caller. Strings, traits and objects have separate tables filled
 * in input order, since later references are bare indexes into them. Readers of referable values
 * check for a reference, claim an index, read the contents and then finish that index. Failures
 * travel through the private readers as exceptions and become a Result in read.
 */
#include "platform/amf/Amf3Decoder.h"

#include "platform/amf/Array.h"
#include "platform/amf/ClassRegistry.h"
#include "platform/amf/Dictionary.h"
#include "platform/amf/Object.h"
#include "platform/amf/Vector.h"

#include <cstdio>
#include <exception>
#include <new>

namespace kite::amf {

namespace {

std::string hexByte(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", b);
    return text;
}

} // namespace

// _own is declared before _ctx, so the context already exists when its pointer is taken here.
Amf3Decoder::Amf3Decoder(std::span<const std::uint8_t> input, DecodeOptions options)
    : _own(std::make_unique<DecodeContext>(input, options)), _ctx(_own.get()) {}

Amf3Decoder::Amf3Decoder(DecodeContext& context) : _ctx(&context) {}

Result<Value> Amf3Decoder::read() {
    return _ctx->guarded<Value>([this] { return readValue(); });
}

Result<Value> Amf3Decoder::decode(std::span<const std::uint8_t> input, DecodeOptions options) {
    Amf3Decoder decoder(input, options);
    return decoder.read();
}

// Drops only the tables; the position and the running charge live in the context and stay as they
// are.
void Amf3Decoder::resetReferences() {
    _strings.clear();
    _traits.clear();
    _objects.clear();
}

// readOne's nesting guard is gone when the depth is tested, so depth 0 means that no enclosing
// value is still being read. Only that outermost value takes the finished objects along, because
// back-references are weak and do not keep their targets alive.
Value Amf3Decoder::readValue() {
    Value v = readOne();
    if (_ctx->depth() == 0 && _ctx->backReferenced()) v.keepAlive(finished());
    return v;
}

std::vector<Value> Amf3Decoder::finished() const {
    std::vector<Value> values;
    _objects.appendFinished(values);
    return values;
}

Value Amf3Decoder::readOne() {
    DecodeContext& c = *_ctx;
    DecodeContext::Nested nested(c);
    std::size_t start = c.position();
    // Taken before the marker is charged, so the cost worked out in finish covers the marker and
    // everything nested.
    std::size_t before = c.spent();
    std::uint8_t marker = c.u8();
    c.charge(1);
    switch (marker) {
    case 0x00:
        return Value();
    case 0x01:
        return Value(nullptr);
    case 0x02:
        return Value(false);
    case 0x03:
        return Value(true);
    case 0x04: {
        // With bit 28 set the value is negative: 0x1FFFFFFF - 0x20000000 gives -1, while
        // 0x0FFFFFFF stays 268435455.
        std::uint32_t u = c.u29();
        // Sign-extend the 29 bits.
        std::int32_t n =
            (u & 0x10000000) ? static_cast<std::int32_t>(u) - 0x20000000 : static_cast<std::int32_t>(u);
        return Value(n);
    }
    case 0x05:
        return Value(c.f64());
    case 0x06: {
        // A short reference can stand for a long text that is copied in full here, so the charge
        // is the resolved size, not the bytes read.
        std::string_view s = readString();
        c.charge(s.size());
        return Value(std::string(s));
    }
    case 0x07:
    case 0x0B:
        return readXml(marker, before);
    case 0x08:
        return readDate(before);
    case 0x09:
        return readArray(before);
    case 0x0A:
        return readObject(before);
    case 0x0C:
        return readByteArray(before);
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
        return readVector(marker, before);
    case 0x11:
        return readDictionary(before);
    default:
        c.failAt(start, "unknown AMF3 marker " + hexByte(marker));
    }
}

std::string_view Amf3Decoder::readString() {
    DecodeContext& c = *_ctx;
    // The low bit tells inline text (1) from a table index (0), and the rest is the length or the
    // index: 0x07 means 3 bytes follow, 0x04 means entry 2.
    std::uint32_t header = c.u29();
    if ((header & 1) == 0) {
        std::uint32_t index = header >> 1;
        if (index >= _strings.size())
            c.fail("string reference " + std::to_string(index) + " is out of range");
        return _strings[index];
    }
    // The view points into the input and not into _strings, so it stays valid while the table
    // grows during nested reads.
    std::string_view s = c.text(header >> 1);
    if (!s.empty()) _strings.push_back(s); // the empty string is never referenced
    return s;
}

// An empty result tells the caller to read the object inline. Callers test this before
// beginObject, because a reference takes no index of its own.
std::optional<Value> Amf3Decoder::reference(std::uint32_t header) {
    if (header & 1) return std::nullopt;
    return _objects.reference(header >> 1, *_ctx);
}

// The index is claimed before nested values are read, so containers are numbered ahead of their
// contents and the contents can refer back to them.
std::size_t Amf3Decoder::beginObject(Type type) {
    return _objects.begin(type);
}

Value Amf3Decoder::finish(std::size_t index, std::size_t spentBefore, Value value) {
    return _objects.finish(index, _ctx->spent() - spentBefore, std::move(value));
}

Value Amf3Decoder::readXml(std::uint8_t marker, std::size_t before) {
    DecodeContext& c = *_ctx;
    std::uint32_t header = c.u29();
    if (auto ref = reference(header)) return *ref;
    std::size_t index = beginObject(marker == 0x07 ? Type::XmlDocument : Type::Xml);
    std::string_view text = c.text(header >> 1);
    c.charge(text.size());
    Value v = marker == 0x07 ? Value::xmlDocument(std::string(text)) : Value::xml(std::string(text));
    return finish(index, before, std::move(v));
}

Value Amf3Decoder::readDate(std::size_t before) {
    DecodeContext& c = *_ctx;
    std::uint32_t header = c.u29();
    if (auto ref = reference(header)) return *ref;
    std::size_t index = beginObject(Type::Date);
    return finish(index, before, Value::date(c.f64()));
}

Value Amf3Decoder::readArray(std::size_t before) {
    DecodeContext& c = *_ctx;
    std::uint32_t header = c.u29();
    if (auto ref = reference(header)) return *ref;
    // The count stands in front, but the dense items come last: keyed entries, closed by an empty
    // key, sit in between.
    std::uint32_t denseCount = header >> 1;
    std::size_t index = beginObject(Type::Array);
    Array array;
    for (;;) {
        std::string_view key = readString();
        if (key.empty()) break;
        c.charge(key.size());
        Value v = readValue();
        array.associative.set(std::string(key), std::move(v));
    }
    // Each item takes at least its marker byte, so a count larger than the remaining input is
    // refused before reserve allocates for it.
    c.need(denseCount);
    array.dense.reserve(denseCount);
    for (std::uint32_t i = 0; i < denseCount; ++i)
        array.dense.push_back(readValue());
    return finish(index, before, Value(std::move(array)));
}

Value Amf3Decoder::readObject(std::size_t before) {
    DecodeContext& c = *_ctx;
    std::size_t start = c.position() - 1; // the marker's
    std::uint32_t header = c.u29();
    if (auto ref = reference(header)) return *ref;
    std::shared_ptr<const Traits> traits;
    // Bit 1 clear means traits read earlier: header 0x09 is an inline object that uses traits
    // entry 2.
    if ((header & 2) == 0) {
        std::uint32_t t = header >> 2;
        if (t >= _traits.size()) c.fail("traits reference " + std::to_string(t) + " is out of range");
        traits = _traits[t];
    } else {
        // Inline traits carry externalizable in bit 2, dynamic in bit 3 and the sealed count above
        // them: 0x2B is a dynamic class with two sealed members.
        Traits fresh;
        fresh.externalizable = (header & 4) != 0;
        fresh.dynamic = (header & 8) != 0;
        std::string_view className = readString();
        c.charge(className.size());
        fresh.className = std::string(className);
        if (!fresh.externalizable) {
            std::uint32_t count = header >> 4;
            c.need(count);
            fresh.sealedNames.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                std::string_view name = readString();
                c.charge(name.size());
                fresh.sealedNames.emplace_back(name);
            }
        }
        traits = std::make_shared<const Traits>(std::move(fresh));
        // Stored before the member values are read, so a nested object of the same class can
        // already refer to these traits.
        _traits.push_back(traits);
    }
    std::size_t index = beginObject(Type::Object);
    if (traits->externalizable) {
        // The traits do not tell how long an externalizable body is, so an unreadable class ends
        // the decode instead of being skipped. A readable one holds a single nested value.
        if (!Object::isReadableExternalizable(traits->className))
            c.fail("externalizable class \"" + traits->className + "\" cannot be read");
        Value content = readValue();
        return finish(index, before, Value(Object::externalizable(traits->className, std::move(content))));
    }
    std::size_t sealedCount = traits->sealedNames.size();
    // Checked here as well, since referenced traits were measured against the input left at an
    // earlier position.
    c.need(sealedCount);
    std::vector<Value> sealed;
    sealed.reserve(sealedCount);
    for (std::size_t i = 0; i < sealedCount; ++i)
        sealed.push_back(readValue());
    Object object(traits, std::move(sealed));
    if (traits->dynamic) {
        for (;;) {
            std::string_view key = readString();
            if (key.empty()) break;
            c.charge(key.size());
            Value v = readValue();
            object.setDynamic(std::string(key), std::move(v));
        }
    }
    // Conversion waits until all members are read and comes before finish, so the table receives
    // the record form. A null registry or an empty class name leaves the object plain.
    const ClassRegistry* registry = c.options().registry;
    if (registry && !traits->className.empty())
        if (const ClassAlias* alias = registry->find(traits->className)) {
            auto typed = ClassRegistry::toRecord(*alias, object);
            if (!typed) c.failAt(start, typed.error().message);
            object = std::move(typed).value();
        }
    return finish(index, before, Value(std::move(object)));
}

Value Amf3Decoder::readByteArray(std::size_t before) {
    DecodeContext& c = *_ctx;
    std::uint32_t header = c.u29();
    if (auto ref = reference(header)) return *ref;
    std::size_t index = beginObject(Type::ByteArray);
    auto data = c.take(header >> 1);
    c.charge(data.size());
    return finish(index, before, Value(Bytes(data.begin(), data.end())));
}

Value Amf3Decoder::readVector(std::uint8_t marker, std::size_t before) {
    DecodeContext& c = *_ctx;
    std::uint32_t header = c.u29();
    if (auto ref = reference(header)) return *ref;
    std::uint32_t count = header >> 1;
    bool fixed = c.u8() != 0;
    // Listed in marker order, so the subtraction selects the type: 0x0F - 0x0D is 2, DoubleVector.
    const Type types[] = {Type::IntVector, Type::UintVector, Type::DoubleVector, Type::ObjectVector};
    std::size_t index = beginObject(types[marker - 0x0D]);
    switch (marker) {
    case 0x0D: {
        c.need(count, 4);
        c.charge(count);
        IntVector v{fixed, {}};
        v.items.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            v.items.push_back(static_cast<std::int32_t>(c.u32()));
        return finish(index, before, Value(std::move(v)));
    }
    case 0x0E: {
        c.need(count, 4);
        c.charge(count);
        UintVector v{fixed, {}};
        v.items.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            v.items.push_back(c.u32());
        return finish(index, before, Value(std::move(v)));
    }
    case 0x0F: {
        c.need(count, 8);
        c.charge(count);
        DoubleVector v{fixed, {}};
        v.items.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            v.items.push_back(c.f64());
        return finish(index, before, Value(std::move(v)));
    }
    // Only marker 0x10 gets here. Its type name goes through the string table, so it can be a
    // reference and can add an entry.
    default: {
        ObjectVector v{fixed, {}, {}};
        std::string_view typeName = readString();
        c.charge(typeName.size());
        v.typeName = std::string(typeName);
        c.need(count);
        v.items.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            v.items.push_back(readValue());
        return finish(index, before, Value(std::move(v)));
    }
    }
}

Value Amf3Decoder::readDictionary(std::size_t before) {
    DecodeContext& c = *_ctx;
    std::uint32_t header = c.u29();
    if (auto ref = reference(header)) return *ref;
    std::uint32_t count = header >> 1;
    bool weakKeys = c.u8() != 0;
    std::size_t index = beginObject(Type::Dictionary);
    // An entry is two values of at least one marker byte each.
    c.need(count, 2);
    Dictionary dictionary(weakKeys);
    dictionary.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Separate statements fix the order; as arguments of one call, the two reads could run in
        // either order.
        Value key = readValue();
        Value value = readValue();
        dictionary.set(std::move(key), std::move(value));
    }
    return finish(index, before, Value(std::move(dictionary)));
}

} // namespace kite::amf
