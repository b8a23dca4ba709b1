#pragma once

#include "platform/amf/Nesting.h"
#include "platform/amf/OrderedMap.h"
#include "platform/amf/Traits.h"
#include "platform/amf/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kite::amf {

/// Writes AMF3 values as the published AMF 3 specification lays them out, with the string, object and
/// traits reference tables: a repeated string, an object met again (the same shared data) and the traits
/// of a class written before are written as references. Integers go as AMF3 integers, doubles as doubles.
/// Each text is hashed once; the string table keeps where a text's bytes stand in the output rather than
/// a copy of them, so the output must only grow while the encoder is used (resetReferences() otherwise).
/// A long list (an array, vector or dictionary of 256 items or more) reserves, once its first sixteenth
/// is written, the room its rest will take at that rate, so the output and the tables grow once.
///
///     Bytes bytes = Amf3Encoder::encode(Value(settings));
///
/// Data that AMF3 cannot hold is a programming error and throws std::length_error (texts and counts of
/// 2^28 or more, nesting deeper than MAX_DEPTH, which the decoder would refuse; and an output past
/// 64 GiB, where the string table's offsets end) or std::invalid_argument
/// (an empty member or associative key, which AMF3 uses as its end mark). A back-reference (a cycle of
/// a decoded value) is written as the reference it was read from.
class Amf3Encoder {
public:
    Amf3Encoder() : _out(&_own) {}
    /// Appends to `out`, which must outlive the encoder.
    explicit Amf3Encoder(Bytes& out) : _out(&out) {}
    Amf3Encoder(const Amf3Encoder&) = delete;
    Amf3Encoder& operator=(const Amf3Encoder&) = delete;

    /// Appends one value; the reference tables carry over to the next write.
    void write(const Value& value);
    const Bytes& bytes() const { return *_out; }
    void resetReferences();

    static Bytes encode(const Value& value);

private:
    friend class Amf0Encoder;

    /// One level deeper: a value inside the one being written.
    void writeNested(const Value& value);
    /// The items of an array or vector, one level deeper.
    void writeItems(const std::vector<Value>& items);
    /// How far the output and the tables are, at the start of a list.
    struct Mark {
        std::size_t bytes = 0;
        std::size_t strings = 0;
        std::size_t objects = 0;
    };
    Mark mark() const;
    /// Once `done` of a list's `count` items are written (since `start`), reserves what the rest will
    /// take if they are like these: the output and the tables then grow once, not step by step.
    void reserveForRest(const Mark& start, std::size_t done, std::size_t count);
    void writeValue(const Value& value);
    void writeString(std::string_view text);
    bool writeReference(const Value& value);
    void writeObject(const Value& value);
    /// The traits index of the object's traits when they were written before, else UNKNOWN_TRAITS (and
    /// they take the next index).
    std::uint32_t knownTraits(const Object& object);
    std::uint32_t checkedLength(std::size_t n, const char* what) const;

    static constexpr std::uint32_t UNKNOWN_TRAITS = 0xFFFFFFFF;

    Bytes _own;
    Bytes* _out;

    // The string reference table. Each text is hashed once: a slot holds the text's 32-bit hash and its
    // reference index + 1 (0 for a free slot), the text's entry where its bytes stand in the output (so
    // no copy is kept) and its length. Open addressing over a power of two, at most three quarters full;
    // the hash in the slot places it again when the table grows.
    struct StringEntry {
        std::uint64_t offset : 36;
        std::uint64_t length : 28;
    };
    /// The reference index of `text` (of hash `hash`), or NOT_FOUND with `slot` set to the free slot
    /// where it goes.
    std::uint32_t findString(std::string_view text, std::uint32_t hash, std::size_t& slot) const;
    void growStrings(std::size_t entries);
    static constexpr std::uint32_t NOT_FOUND = 0xFFFFFFFF;
    std::vector<std::uint64_t> _stringSlots;
    std::vector<StringEntry> _strings; ///< by reference index

    // The object reference table, by the address of the shared data: open addressing as above, the
    // addresses (nullptr for a free slot) and their reference indexes side by side.
    void growObjects(std::size_t entries);
    std::vector<const void*> _objectAddresses;
    std::vector<std::uint32_t> _objectIndexes;
    std::size_t _objectsHeld = 0;
    int _objectShift = 64; ///< 64 − log2(slots): the address hash's top bits pick the slot
    std::uint32_t _objectCount = 0;

    // The traits table: by address (objects of a class share their Traits), and by content for equal
    // traits at another address. The last traits met answer at once, as a run of objects of one class
    // asks for the same.
    std::unordered_map<const Traits*, std::uint32_t> _traitsByAddress;
    std::unordered_map<std::string, std::uint32_t> _traitsByContent;
    std::uint32_t _traitsCount = 0;
    const Traits* _lastTraits = nullptr;
    std::uint32_t _lastTraitsIndex = 0;

    /// Keeps every value written alive (and with it all it holds, values being immutable), so that the
    /// addresses in the object and traits tables stay unique while the encoder is used.
    std::vector<Value> _pinned;
    std::vector<std::shared_ptr<const Traits>> _pinnedTraits;
    std::size_t _depth = 0; ///< levels of the value being written, and of the AMF0 around it
};

} // namespace kite::amf
