#include "platform/amf/Amf3Encoder.h"

#include "platform/amf/Array.h"
#include "platform/amf/ByteWriter.h"
#include "platform/amf/Dictionary.h"
#include "platform/amf/Object.h"
#include "platform/amf/Vector.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace kite::amf {

namespace {

constexpr std::uint32_t U29_LENGTH_LIMIT = 1u << 28; // a length or index shifted left once
constexpr std::uint32_t TRAITS_INDEX_LIMIT = 1u << 27;
constexpr std::uint32_t SEALED_COUNT_LIMIT = 1u << 25;
constexpr std::uint64_t OUTPUT_LIMIT = std::uint64_t(1) << 36; // where the string table's offsets end

/// Content key of traits: every part with its length in front, so no two traits share a key.
std::string traitsKey(const Traits& t) {
    // A dynamic class "ab" with the member "x" gives "dn2:ab1:x". Without the lengths, members
    // "ab", "c" and "a", "bc" would give the same key.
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

/// Hash of a text for the string table: a word at a time, each mixed in by a multiply, then the
/// 64-bit finaliser of MurmurHash3, folded to 32 bits. Texts of a payload are mostly short paths and
/// words.
std::uint32_t textHash(std::string_view text) {
    constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t h = K ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * K;
        h ^= h >> 29;
    }
    if (n > 0) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < n; ++i)
            word |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        h = (h ^ word) * K;
        h ^= h >> 29;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

/// The slot of an address among 2^(64 − shift): Fibonacci hashing, the product's top bits.
std::size_t addressSlot(const void* address, int shift) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(address) * 0x9E3779B97F4A7C15ull) >>
                                    shift);
}

/// Whether a table of `slots` has room for one more entry beside `held` (at most three quarters full).
bool hasRoom(std::size_t slots, std::size_t held) {
    return 4 * (held + 1) <= 3 * slots;
}

/// The slots of a table that holds `entries`: the least power of two (from 256) that leaves it at most
/// three quarters full. A table that has just filled up doubles.
std::size_t tableSize(std::size_t entries) {
    std::size_t slots = 256;
    while (4 * entries > 3 * slots)
        slots *= 2;
    return slots;
}

/// After how many items of a list of `count` its rest is projected (reserveForRest); 0 for a list too
/// short to matter.
std::size_t projectAfter(std::size_t count) {
    return count < 256 ? 0 : count / 16;
}

} // namespace

Bytes Amf3Encoder::encode(const Value& value) {
    Amf3Encoder encoder;
    encoder.write(value);
    // _own is a member, so without the move the return would copy the whole buffer.
    return std::move(encoder._own);
}

void Amf3Encoder::resetReferences() {
    _stringSlots.clear();
    _strings.clear();
    _objectAddresses.clear();
    _objectIndexes.clear();
    _objectsHeld = 0;
    _objectShift = 64;
    _objectCount = 0;
    _traitsByAddress.clear();
    _traitsByContent.clear();
    _traitsCount = 0;
    _lastTraits = nullptr;
    _pinned.clear();
    _pinnedTraits.clear();
}

std::uint32_t Amf3Encoder::checkedLength(std::size_t n, const char* what) const {
    if (n >= U29_LENGTH_LIMIT) throw std::length_error(std::string("amf: ") + what + " too long for AMF3");
    return static_cast<std::uint32_t>(n);
}

std::uint32_t Amf3Encoder::findString(std::string_view text, std::uint32_t hash, std::size_t& slot) const {
    const std::size_t mask = _stringSlots.size() - 1;
    const std::uint8_t* out = _out->data();
    const std::size_t outSize = _out->size();
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t held = _stringSlots[i];
        if (held == 0) {
            slot = i;
            return NOT_FOUND;
        }
        if ((held >> 32) != hash) continue;
        const auto index = static_cast<std::uint32_t>(held) - 1;
        const StringEntry e = _strings[index];
        if (e.length == text.size() && e.offset + e.length <= outSize &&
            std::memcmp(out + e.offset, text.data(), text.size()) == 0)
            return index;
    }
}

void Amf3Encoder::growStrings(std::size_t entries) {
    std::vector<std::uint64_t> old = std::move(_stringSlots);
    _stringSlots.assign(tableSize(entries), 0);
    const std::size_t mask = _stringSlots.size() - 1;
    for (const std::uint64_t held : old) {
        if (held == 0) continue;
        std::size_t i = (held >> 32) & mask;
        while (_stringSlots[i] != 0)
            i = (i + 1) & mask;
        _stringSlots[i] = held;
    }
}

void Amf3Encoder::writeString(std::string_view text) {
    ByteWriter w(*_out);
    if (text.empty()) {
        w.u8(0x01);
        return;
    }
    if (!hasRoom(_stringSlots.size(), _strings.size())) growStrings(_strings.size() + 1);
    const std::uint32_t hash = textHash(text);
    std::size_t slot = 0;
    if (const std::uint32_t index = findString(text, hash, slot); index != NOT_FOUND) {
        w.u29(index << 1);
        return;
    }
    const std::uint32_t length = checkedLength(text.size(), "text");
    w.u29((length << 1) | 1);
    if (_strings.size() < U29_LENGTH_LIMIT) {
        const std::size_t offset = _out->size();
        if (offset >= OUTPUT_LIMIT) throw std::length_error("amf: output too long for the string table");
        _stringSlots[slot] = (std::uint64_t(hash) << 32) | (_strings.size() + 1);
        _strings.push_back(StringEntry{offset, length});
    }
    w.text(text);
}

void Amf3Encoder::growObjects(std::size_t entries) {
    std::vector<const void*> old = std::move(_objectAddresses);
    std::vector<std::uint32_t> oldIndexes = std::move(_objectIndexes);
    const std::size_t slots = tableSize(entries);
    _objectShift = 64 - std::countr_zero(slots);
    _objectAddresses.assign(slots, nullptr);
    _objectIndexes.assign(slots, 0);
    for (std::size_t j = 0; j < old.size(); ++j) {
        if (!old[j]) continue;
        std::size_t i = addressSlot(old[j], _objectShift);
        while (_objectAddresses[i])
            i = (i + 1) & (slots - 1);
        _objectAddresses[i] = old[j];
        _objectIndexes[i] = oldIndexes[j];
    }
}

bool Amf3Encoder::writeReference(const Value& value) {
    if (!hasRoom(_objectAddresses.size(), _objectsHeld)) growObjects(_objectsHeld + 1);
    const void* address = value.identity();
    const std::size_t mask = _objectAddresses.size() - 1;
    std::size_t i = addressSlot(address, _objectShift);
    while (_objectAddresses[i] && _objectAddresses[i] != address)
        i = (i + 1) & mask;
    if (!_objectAddresses[i]) {
        _objectAddresses[i] = address;
        _objectIndexes[i] = _objectCount;
        ++_objectsHeld;
    } else if (_objectIndexes[i] < U29_LENGTH_LIMIT) {
        ByteWriter(*_out).u29(_objectIndexes[i] << 1);
        return true;
    }
    ++_objectCount; // written in full, so it takes the next index (also past the reference limit)
    return false;
}

void Amf3Encoder::write(const Value& value) {
    EncodeLevel level(_depth);
    if (value.identity()) _pinned.push_back(value);
    writeValue(value);
}

void Amf3Encoder::writeItems(const std::vector<Value>& items) {
    const Mark start = mark();
    const std::size_t project = projectAfter(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        writeNested(items[i]);
        if (i + 1 == project) reserveForRest(start, project, items.size());
    }
}

Amf3Encoder::Mark Amf3Encoder::mark() const {
    return {_out->size(), _strings.size(), _objectsHeld};
}

void Amf3Encoder::reserveForRest(const Mark& start, std::size_t done, std::size_t count) {
    // What the items written so far took, times the share of the list still to come, and an eighth
    // more (later items tend to be longer: growing numbers, names); each part reserved only when that
    // is more than it holds, and then at least doubled, as it would grow.
    const auto projected = [&](std::size_t now, std::size_t then) {
        const std::size_t rest = count - done;
        const std::size_t more = (now - then) / done * rest + (now - then) % done * rest / done;
        return now + more + more / 8;
    };
    const std::size_t bytes = projected(_out->size(), start.bytes);
    if (bytes > _out->capacity()) _out->reserve(std::max(bytes, 2 * _out->capacity()));
    const std::size_t strings = projected(_strings.size(), start.strings);
    if (strings > _strings.capacity()) _strings.reserve(std::max(strings, 2 * _strings.capacity()));
    if (!hasRoom(_stringSlots.size(), strings)) growStrings(strings);
    const std::size_t objects = projected(_objectsHeld, start.objects);
    if (!hasRoom(_objectAddresses.size(), objects)) growObjects(objects);
}

void Amf3Encoder::writeNested(const Value& value) {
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
            writeNested(v);
        }
        w.u8(0x01);
        writeItems(a.dense);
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
        writeItems(v.items);
        return;
    }
    case Type::Dictionary: {
        w.u8(0x11);
        if (writeReference(value)) return;
        const Dictionary& d = value.asDictionary();
        w.u29((checkedLength(d.size(), "dictionary") << 1) | 1);
        w.u8(d.weakKeys() ? 1 : 0);
        const Mark start = mark();
        std::size_t done = 0;
        for (const auto& [k, v] : d) {
            writeNested(k);
            writeNested(v);
            if (++done == projectAfter(d.size())) reserveForRest(start, done, d.size());
        }
        return;
    }
    }
}

std::uint32_t Amf3Encoder::knownTraits(const Object& object) {
    const Traits* t = &object.traits();
    if (t == _lastTraits) return _lastTraitsIndex;
    std::uint32_t known = UNKNOWN_TRAITS;
    std::uint32_t index = 0;
    if (auto it = _traitsByAddress.find(t); it != _traitsByAddress.end()) {
        known = index = it->second;
    } else {
        std::string key = traitsKey(*t);
        if (auto found = _traitsByContent.find(key); found != _traitsByContent.end()) {
            known = index = found->second;
        } else {
            index = _traitsCount++;
            _traitsByContent.emplace(std::move(key), index);
        }
        _traitsByAddress.emplace(t, index);
        _pinnedTraits.push_back(object.sharedTraits());
    }
    // The next object of these traits finds them written.
    _lastTraits = t;
    _lastTraitsIndex = index;
    return known;
}

void Amf3Encoder::writeObject(const Value& value) {
    ByteWriter w(*_out);
    const Object& o = value.asObject();
    const Traits& t = o.traits();

    const std::uint32_t traitsIndex = knownTraits(o);
    if (traitsIndex < TRAITS_INDEX_LIMIT) {
        w.u29((traitsIndex << 2) | 0x01);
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
        writeNested(o.content());
        return;
    }
    for (const Value& v : o.sealedValues())
        writeNested(v);
    if (t.dynamic) {
        for (const auto& [key, v] : o.dynamicMembers()) {
            if (key.empty()) throw std::invalid_argument("amf: a member name cannot be empty");
            writeString(key);
            writeNested(v);
        }
        w.u8(0x01);
    }
}

} // namespace kite::amf
