#include "platform/amf/Amf3Encoder.h"

#include "platform/amf/Array.h"
#include "platform/amf/ByteWriter.h"
#include "platform/amf/Dictionary.h"
#include "platform/amf/Object.h"
#include "platform/amf/Vector.h"

#include <cstring>
#include <optional>
#include <stdexcept>

namespace kite::amf {

namespace {

constexpr std::uint32_t U29_LENGTH_LIMIT = 1u << 28; // a length or index shifted left once
constexpr std::uint32_t TRAITS_INDEX_LIMIT = 1u << 27;
constexpr std::uint32_t SEALED_COUNT_LIMIT = 1u << 25;

/// Content key of traits: every part with its length in front, so no two traits share a key.
std::string traitsKey(const Traits& t) {
    std::string key;
    auto part = [&](std::string_view s) {
        key += std::to_string(s.size());
        key += ':';
        key += s;
    };
    key += t.dynamic ? 'd' : 's';
    key += t.externalizable ? 'e' : 'n';
    part(t.className);
    for (const auto& n : t.sealedNames)
        part(n);
    return key;
}

} // namespace

Bytes Amf3Encoder::encode(const Value& value) {
    Amf3Encoder encoder;
    encoder.write(value);
    return std::move(encoder._own);
}

void Amf3Encoder::resetReferences() {
    _stringSlots.clear();
    _stringCount = 0;
    _objects.clear();
    _objectCount = 0;
    _traitsByAddress.clear();
    _traitsByContent.clear();
    _traitsCount = 0;
    _pinned.clear();
    _pinnedTraits.clear();
}

std::uint32_t Amf3Encoder::checkedLength(std::size_t n, const char* what) const {
    if (n >= U29_LENGTH_LIMIT) throw std::length_error(std::string("amf: ") + what + " too long for AMF3");
    return static_cast<std::uint32_t>(n);
}

Amf3Encoder::StringSlot& Amf3Encoder::findString(std::string_view text, std::size_t hash) {
    const std::size_t mask = _stringSlots.size() - 1;
    const std::uint8_t* out = _out->data();
    const std::size_t outSize = _out->size();
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        StringSlot& slot = _stringSlots[i];
        if (slot.index == StringSlot::EMPTY) return slot;
        if (slot.hash == hash && slot.length == text.size() && slot.offset + slot.length <= outSize &&
            std::memcmp(out + slot.offset, text.data(), text.size()) == 0)
            return slot;
    }
}

void Amf3Encoder::growStrings() {
    std::vector<StringSlot> old = std::move(_stringSlots);
    _stringSlots.assign(old.empty() ? 64 : old.size() * 2, StringSlot{});
    const std::size_t mask = _stringSlots.size() - 1;
    for (const StringSlot& slot : old) {
        if (slot.index == StringSlot::EMPTY) continue;
        std::size_t i = slot.hash & mask;
        while (_stringSlots[i].index != StringSlot::EMPTY)
            i = (i + 1) & mask;
        _stringSlots[i] = slot;
    }
}

void Amf3Encoder::writeString(std::string_view text) {
    ByteWriter w(*_out);
    if (text.empty()) {
        w.u8(0x01);
        return;
    }
    if (_stringSlots.size() < 2 * (std::size_t(_stringCount) + 1)) growStrings();
    const std::size_t hash = StringHash{}(text);
    StringSlot& slot = findString(text, hash);
    if (slot.index != StringSlot::EMPTY) {
        w.u29(slot.index << 1);
        return;
    }
    std::uint32_t length = checkedLength(text.size(), "text");
    w.u29((length << 1) | 1);
    if (_stringCount < U29_LENGTH_LIMIT) slot = StringSlot{hash, _out->size(), length, _stringCount++};
    w.text(text);
}

bool Amf3Encoder::writeReference(const Value& value) {
    auto [it, fresh] = _objects.try_emplace(value.identity(), _objectCount);
    if (!fresh && it->second < U29_LENGTH_LIMIT) {
        ByteWriter(*_out).u29(it->second << 1);
        return true;
    }
    ++_objectCount; // written in full, so it takes the next index (also past the reference limit)
    if (fresh) _pinned.push_back(value);
    return false;
}

void Amf3Encoder::write(const Value& value) {
    EncodeLevel level(_depth);
    writeValue(value);
}

void Amf3Encoder::writeValue(const Value& value) {
    ByteWriter w(*_out);
    switch (value.type()) {
    case Type::Undefined:
        w.u8(0x00);
        return;
    case Type::Null:
        w.u8(0x01);
        return;
    case Type::Boolean:
        w.u8(value.asBool() ? 0x03 : 0x02);
        return;
    case Type::Integer:
        w.u8(0x04);
        w.u29(static_cast<std::uint32_t>(value.asInt()) & 0x1FFFFFFF);
        return;
    case Type::Double:
        w.u8(0x05);
        w.f64(value.asDouble());
        return;
    case Type::String:
        w.u8(0x06);
        writeString(value.asString());
        return;
    case Type::XmlDocument:
    case Type::Xml: {
        w.u8(value.type() == Type::Xml ? 0x0B : 0x07);
        if (writeReference(value)) return;
        const std::string& text = value.asXml();
        w.u29((checkedLength(text.size(), "XML") << 1) | 1);
        w.text(text);
        return;
    }
    case Type::Date:
        w.u8(0x08);
        if (writeReference(value)) return;
        w.u29(0x01);
        w.f64(value.asDate());
        return;
    case Type::Array: {
        w.u8(0x09);
        if (writeReference(value)) return;
        const Array& a = value.asArray();
        w.u29((checkedLength(a.dense.size(), "array") << 1) | 1);
        for (const auto& [key, v] : a.associative) {
            if (key.empty()) throw std::invalid_argument("amf: an associative key cannot be empty");
            writeString(key);
            write(v);
        }
        w.u8(0x01);
        for (const Value& v : a.dense)
            write(v);
        return;
    }
    case Type::Object:
        w.u8(0x0A);
        if (writeReference(value)) return;
        writeObject(value);
        return;
    case Type::ByteArray: {
        w.u8(0x0C);
        if (writeReference(value)) return;
        const Bytes& b = value.asBytes();
        w.u29((checkedLength(b.size(), "byte array") << 1) | 1);
        w.bytes(b.data(), b.size());
        return;
    }
    case Type::IntVector: {
        w.u8(0x0D);
        if (writeReference(value)) return;
        const IntVector& v = value.asIntVector();
        w.u29((checkedLength(v.items.size(), "vector") << 1) | 1);
        w.u8(v.fixed ? 1 : 0);
        for (std::int32_t n : v.items)
            w.u32(static_cast<std::uint32_t>(n));
        return;
    }
    case Type::UintVector: {
        w.u8(0x0E);
        if (writeReference(value)) return;
        const UintVector& v = value.asUintVector();
        w.u29((checkedLength(v.items.size(), "vector") << 1) | 1);
        w.u8(v.fixed ? 1 : 0);
        for (std::uint32_t n : v.items)
            w.u32(n);
        return;
    }
    case Type::DoubleVector: {
        w.u8(0x0F);
        if (writeReference(value)) return;
        const DoubleVector& v = value.asDoubleVector();
        w.u29((checkedLength(v.items.size(), "vector") << 1) | 1);
        w.u8(v.fixed ? 1 : 0);
        for (double d : v.items)
            w.f64(d);
        return;
    }
    case Type::ObjectVector: {
        w.u8(0x10);
        if (writeReference(value)) return;
        const ObjectVector& v = value.asObjectVector();
        w.u29((checkedLength(v.items.size(), "vector") << 1) | 1);
        w.u8(v.fixed ? 1 : 0);
        writeString(v.typeName);
        for (const Value& item : v.items)
            write(item);
        return;
    }
    case Type::Dictionary: {
        w.u8(0x11);
        if (writeReference(value)) return;
        const Dictionary& d = value.asDictionary();
        w.u29((checkedLength(d.size(), "dictionary") << 1) | 1);
        w.u8(d.weakKeys() ? 1 : 0);
        for (const auto& [k, v] : d) {
            write(k);
            write(v);
        }
        return;
    }
    }
}

void Amf3Encoder::writeObject(const Value& value) {
    ByteWriter w(*_out);
    const Object& o = value.asObject();
    const Traits& t = o.traits();

    std::optional<std::uint32_t> traitsIndex;
    if (auto it = _traitsByAddress.find(&t); it != _traitsByAddress.end()) {
        traitsIndex = it->second;
    } else {
        std::string key = traitsKey(t);
        if (auto found = _traitsByContent.find(key); found != _traitsByContent.end()) {
            traitsIndex = found->second;
        } else {
            _traitsByContent.emplace(std::move(key), _traitsCount++);
        }
        _traitsByAddress.emplace(&t, traitsIndex ? *traitsIndex : _traitsCount - 1);
        _pinnedTraits.push_back(o.sharedTraits());
    }

    if (traitsIndex && *traitsIndex < TRAITS_INDEX_LIMIT) {
        w.u29((*traitsIndex << 2) | 0x01);
    } else if (t.externalizable) {
        w.u29(0x07);
        writeString(t.className);
    } else {
        if (t.sealedNames.size() >= SEALED_COUNT_LIMIT)
            throw std::length_error("amf: too many sealed members for AMF3");
        auto count = static_cast<std::uint32_t>(t.sealedNames.size());
        w.u29((count << 4) | (t.dynamic ? 0x08 : 0x00) | 0x03);
        writeString(t.className);
        for (const auto& name : t.sealedNames)
            writeString(name);
    }

    if (t.externalizable) {
        write(o.content());
        return;
    }
    for (const Value& v : o.sealedValues())
        write(v);
    if (t.dynamic) {
        for (const auto& [key, v] : o.dynamicMembers()) {
            if (key.empty()) throw std::invalid_argument("amf: a member name cannot be empty");
            writeString(key);
            write(v);
        }
        w.u8(0x01);
    }
}

} // namespace kite::amf
