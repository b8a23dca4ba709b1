/*
 * Writes a Value as AMF0 by recursion: write() takes a nesting level and writeValue() picks the
 * form by type, calling write() for contents. Values that AMF0 cannot express go through
 * writeSwitched(), which puts marker 0x11 in front and lets the AMF3 encoder append to the same
 * buffer. Arrays and objects pass through writeReference(), which numbers them in the order they
 * are first written, as the decoder does. One encoder keeps its reference tables across writes
 * until resetReferences().
 */
#include "platform/amf/Amf0Encoder.h"

#include "platform/amf/Array.h"
#include "platform/amf/ByteWriter.h"
#include "platform/amf/Object.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace kite::amf {

namespace {

bool isAmf0Name(std::string_view name) {
    return !name.empty() && name.size() <= 0xFFFF;
}

/// AMF0 writes member names with a 16-bit length and ends members with an empty name: an object or
/// associative array with a name it cannot write (AMF3 allows empty sealed names) goes as AMF3.
bool hasAmf0Form(const Value& value) {
    // Only the value's own names are checked. Nested values get their own check when they are
    // written, so a parent can stay AMF0 while one child switches to AMF3.
    if (value.isArray()) {
        for (const auto& entry : value.asArray().associative)
            if (!isAmf0Name(entry.first)) return false;
        return true;
    }
    const Object& o = value.asObject();
    if (o.traits().externalizable || o.className().size() > 0xFFFF) return false;
    for (const auto& name : o.traits().sealedNames)
        if (!isAmf0Name(name)) return false;
    for (const auto& entry : o.dynamicMembers())
        if (!isAmf0Name(entry.first)) return false;
    return true;
}

} // namespace

Bytes Amf0Encoder::encode(const Value& value) {
    Amf0Encoder encoder;
    encoder.write(value);
    return std::move(encoder._own);
}

// The table and the pinned values must go together: once the pins are released, an address may be
// used again by another object and would match a stale entry.
void Amf0Encoder::resetReferences() {
    _objects.clear();
    _objectCount = 0;
    _pinned.clear();
    _amf3.resetReferences();
}

void Amf0Encoder::writeAmf3(const Value& value) {
    EncodeLevel level(_depth); // the switch marker's, as the decoder reads it
    writeSwitched(value);
}

void Amf0Encoder::writeSwitched(const Value& value) {
    ByteWriter(*_out).u8(0x11);
    // Sets the AMF3 encoder's depth back to 0 even when its write throws, so a later value does
    // not start at a leftover level.
    struct Restore {
        std::size_t& depth;
        ~Restore() { depth = 0; }
    } restore{_amf3._depth};
    _amf3._depth = _depth; // the AMF3 value nests inside the AMF0 levels around it
    _amf3.write(value);
}

void Amf0Encoder::writeArguments(const std::vector<Value>& items) {
    // This level is the array's own; writeAmf3 adds another for each element's switch marker.
    EncodeLevel level(_depth);
    if (items.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("amf: array too long for AMF0");
    ByteWriter w(*_out);
    w.u8(0x0A);
    w.u32(static_cast<std::uint32_t>(items.size()));
    for (const Value& v : items)
        writeAmf3(v);
}

bool Amf0Encoder::writeReference(const Value& value) {
    const void* id = value.identity();
    // A reference has 16 bits, so an object numbered above 65535 is written out again. The emplace
    // below then leaves its old entry alone, but the count still rises, because the decoder
    // numbers the repeated copy too.
    if (auto it = _objects.find(id); it != _objects.end() && it->second <= 0xFFFF) {
        ByteWriter w(*_out);
        w.u8(0x07);
        w.u16(static_cast<std::uint16_t>(it->second));
        return true;
    }
    _objects.emplace(id, _objectCount++);
    _pinned.push_back(value);
    return false;
}

void Amf0Encoder::writeName(std::string_view name) {
    if (name.empty()) throw std::invalid_argument("amf: a member name cannot be empty");
    if (name.size() > 0xFFFF) throw std::length_error("amf: a member name is too long for AMF0");
    ByteWriter w(*_out);
    w.u16(static_cast<std::uint16_t>(name.size()));
    w.text(name);
}

void Amf0Encoder::writeMembersEnd() {
    ByteWriter w(*_out);
    w.u16(0);
    w.u8(0x09);
}

void Amf0Encoder::write(const Value& value) {
    EncodeLevel level(_depth);
    writeValue(value);
}

void Amf0Encoder::writeValue(const Value& value) {
    ByteWriter w(*_out);
    switch (value.type()) {
    case Type::Undefined:
        w.u8(0x06);
        return;
    case Type::Null:
        w.u8(0x05);
        return;
    case Type::Boolean:
        w.u8(0x01);
        w.u8(value.asBool() ? 1 : 0);
        return;
    case Type::Integer:
    case Type::Double:
        w.u8(0x00);
        w.f64(value.asDouble());
        return;
    case Type::String:
    case Type::XmlDocument: {
        const std::string& text = value.isString() ? value.asString() : value.asXml();
        if (text.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("amf: text too long for AMF0");
        // A string of 65535 bytes still takes the short form, one of 65536 the long form. XML
        // documents have a 32-bit length whatever their size.
        if (value.isString() && text.size() <= 0xFFFF) {
            w.u8(0x02);
            w.u16(static_cast<std::uint16_t>(text.size()));
        } else {
            w.u8(value.isString() ? 0x0C : 0x0F);
            w.u32(static_cast<std::uint32_t>(text.size()));
        }
        w.text(text);
        return;
    }
    case Type::Date:
        w.u8(0x0B);
        w.f64(value.asDate());
        w.u16(0); // time zone, written as 0 and ignored by readers
        return;
    case Type::Array: {
        // This check must come before writeReference: a value that goes out as AMF3 must not use
        // up an AMF0 number, or later references would point at the wrong object.
        if (!hasAmf0Form(value)) {
            writeSwitched(value);
            return;
        }
        if (writeReference(value)) return;
        const Array& a = value.asArray();
        // Without named entries the array goes out as a strict array, with elements in order and
        // no names or end marker.
        if (a.associative.empty()) {
            if (a.dense.size() > std::numeric_limits<std::uint32_t>::max())
                throw std::length_error("amf: array too long for AMF0");
            w.u8(0x0A);
            w.u32(static_cast<std::uint32_t>(a.dense.size()));
            for (const Value& v : a.dense)
                write(v);
            return;
        }
        w.u8(0x08);
        // The dense elements are written as members named by their index: two of them plus an
        // entry "k" give the count 3 and the names "0", "1" and "k".
        w.u32(static_cast<std::uint32_t>(a.dense.size() + a.associative.size()));
        for (std::size_t i = 0; i < a.dense.size(); ++i) {
            writeName(std::to_string(i));
            write(a.dense[i]);
        }
        for (const auto& [key, v] : a.associative) {
            writeName(key);
            write(v);
        }
        writeMembersEnd();
        return;
    }
    case Type::Object: {
        const Object& o = value.asObject();
        if (!hasAmf0Form(value)) {
            writeSwitched(value);
            return;
        }
        if (writeReference(value)) return;
        if (o.className().empty()) {
            w.u8(0x03);
        } else {
            w.u8(0x10);
            writeName(o.className());
        }
        // AMF0 does not tell sealed members from dynamic ones, so both go out as plain name and
        // value pairs, sealed first. Names and values are paired by index and must match in
        // number.
        for (std::size_t i = 0; i < o.sealedValues().size(); ++i) {
            writeName(o.traits().sealedNames[i]);
            write(o.sealedValues()[i]);
        }
        for (const auto& [key, v] : o.dynamicMembers()) {
            writeName(key);
            write(v);
        }
        writeMembersEnd();
        return;
    }
    case Type::Xml:
    case Type::ByteArray:
    case Type::IntVector:
    case Type::UintVector:
    case Type::DoubleVector:
    case Type::ObjectVector:
    case Type::Dictionary:
        // writeSwitched and not writeAmf3, because write() has already taken the level for this
        // value.
        writeSwitched(value);
        return;
    }
}

} // namespace kite::amf
