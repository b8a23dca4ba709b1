/*
 * Turns AMF0 bytes into Values by recursive descent: readOne branches on the marker byte, and
 * members and elements come back through readValue. Position, depth and spent budget live in one
 * DecodeContext shared with the AMF3 decoder, so a value behind marker 0x11 carries on at the same
 * byte. Failures raised anywhere below surface as a Result in read(). Objects and arrays take
 * their table number before their contents are read, because references count them in order of
 * appearance.
 */
#include "platform/amf/Amf0Decoder.h"

#include "platform/amf/Array.h"
#include "platform/amf/ClassRegistry.h"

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

// Members are initialised in the order the class declares them, so _own must stay ahead of _ctx
// and _amf3, which both use the context it creates.
Amf0Decoder::Amf0Decoder(std::span<const std::uint8_t> input, DecodeOptions options)
    : _own(std::make_unique<DecodeContext>(input, options)), _ctx(_own.get()), _amf3(*_ctx) {}

Amf0Decoder::Amf0Decoder(DecodeContext& context) : _ctx(&context), _amf3(context) {}

Result<Value> Amf0Decoder::read() {
    return _ctx->guarded<Value>([this] { return readValue(); });
}

Result<Value> Amf0Decoder::decode(std::span<const std::uint8_t> input, DecodeOptions options) {
    Amf0Decoder decoder(input, options);
    return decoder.read();
}

void Amf0Decoder::resetReferences() {
    _objects.clear();
    _amf3.resetReferences();
}

std::string_view Amf0Decoder::readShortText() {
    return _ctx->text(_ctx->u16());
}

std::size_t Amf0Decoder::beginObject(Type type) {
    return _objects.begin(type);
}

// The table gets the cost of this value with all it contains: with 40 spent before its marker and
// 100 now, that is 60.
Value Amf0Decoder::finish(std::size_t index, std::size_t spentBefore, Value value) {
    return _objects.finish(index, _ctx->spent() - spentBefore, std::move(value));
}

void Amf0Decoder::readMembers(Object& object) {
    DecodeContext& c = *_ctx;
    for (;;) {
        std::string_view name = readShortText();
        // An empty name is the end signal and must be followed by 0x09, so the members close with
        // the bytes 00 00 09.
        if (name.empty()) {
            if (c.u8() != 0x09) c.fail("object members do not end with the object-end marker");
            return;
        }
        c.charge(name.size());
        Value v = readValue();
        object.setDynamic(std::string(name), std::move(v));
    }
}

Value Amf0Decoder::applyRegistry(Object object) {
    const ClassRegistry* registry = _ctx->options().registry;
    // An object without a class name, or with one the registry does not know, stays a plain
    // Object.
    if (registry && !object.className().empty())
        if (const ClassAlias* alias = registry->find(object.className())) {
            auto typed = ClassRegistry::toRecord(*alias, object);
            if (!typed) _ctx->fail(typed.error().message);
            return Value(std::move(typed).value());
        }
    return Value(std::move(object));
}

Value Amf0Decoder::readValue() {
    Value v = readOne();
    // Depth is 0 here only for the outermost value. If a reference to an unfinished object was
    // handed out, the result takes the finished objects of both tables along to keep them alive.
    if (_ctx->depth() == 0 && _ctx->backReferenced()) {
        std::vector<Value> values = _amf3.finished();
        _objects.appendFinished(values);
        v.keepAlive(values);
    }
    return v;
}

Value Amf0Decoder::readOne() {
    DecodeContext& c = *_ctx;
    DecodeContext::Nested nested(c);
    // Kept so that a refused marker is reported at its own position, not at the byte after it.
    std::size_t start = c.position();
    std::size_t before = c.spent();
    std::uint8_t marker = c.u8();
    c.charge(1);
    switch (marker) {
    case 0x00:
        return Value(c.f64());
    case 0x01:
        return Value(c.u8() != 0);
    case 0x02:
    case 0x0C: {
        std::string_view text = marker == 0x02 ? readShortText() : c.text(c.u32());
        c.charge(text.size());
        return Value(std::string(text));
    }
    case 0x03:
    case 0x10: {
        std::string className;
        if (marker == 0x10) {
            className = std::string(readShortText());
            c.charge(className.size());
        }
        // The number is taken before the members are read, so a member can refer to its own
        // parent: the outer object is 0, the first one inside it 1.
        std::size_t index = beginObject(Type::Object);
        Object object(Traits{std::move(className), {}, true, false});
        readMembers(object);
        return finish(index, before, applyRegistry(std::move(object)));
    }
    case 0x05:
        return Value(nullptr);
    case 0x06:
    case 0x0D:
        return Value();
    case 0x07:
        return _objects.reference(c.u16(), c);
    case 0x08: {
        c.u32(); // the entry count; writers disagree on it, the end marker is what counts
        std::size_t index = beginObject(Type::Array);
        Object members;
        readMembers(members);
        // Every entry goes into the associative part, even one named "0"; the dense part stays
        // empty.
        Array array;
        for (const auto& [k, v] : members.dynamicMembers())
            array.associative.set(k, v);
        return finish(index, before, Value(std::move(array)));
    }
    case 0x0A: {
        std::uint32_t count = c.u32();
        // Each element takes at least its marker byte, so a count beyond the bytes left fails
        // here, before reserve would allocate for it.
        c.need(count);
        std::size_t index = beginObject(Type::Array);
        Array array;
        array.dense.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            array.dense.push_back(readValue());
        return finish(index, before, Value(std::move(array)));
    }
    case 0x0B: {
        double millis = c.f64();
        c.u16(); // time zone: reserved, not used
        return Value::date(millis);
    }
    case 0x0F: {
        std::string_view text = c.text(c.u32());
        c.charge(text.size());
        return Value::xmlDocument(std::string(text));
    }
    case 0x11:
        return _amf3.readValue();
    case 0x04:
        c.failAt(start, "the movie-clip marker is not supported");
    case 0x09:
        c.failAt(start, "an object-end marker outside an object");
    case 0x0E:
        c.failAt(start, "the record-set marker is not supported");
    default:
        c.failAt(start, "unknown AMF0 marker " + hexByte(marker));
    }
}

} // namespace kite::amf
