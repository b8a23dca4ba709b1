#pragma once

#include "platform/amf/Nesting.h"
#include "platform/amf/OrderedMap.h"
#include "platform/amf/Traits.h"
#include "platform/amf/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kite::amf {

/// Writes AMF3 values as the published AMF 3 specification lays them out, with the string, object and
/// traits reference tables: a repeated string, an object met again (the same shared data) and the traits
/// of a class written before are written as references. Integers go as AMF3 integers, doubles as doubles.
/// Each text is hashed once; the string table keeps where a text's bytes stand in the output rather than
/// a copy of them, so the output must only grow while the encoder is used (resetReferences() otherwise).
///
///     Bytes bytes = Amf3Encoder::encode(Value(settings));
///
/// Data that AMF3 cannot hold is a programming error and throws std::length_error (texts and counts of
/// 2^28 or more, nesting deeper than MAX_DEPTH, which the decoder would refuse) or std::invalid_argument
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

    void writeValue(const Value& value);
    void writeString(std::string_view text);
    bool writeReference(const Value& value);
    void writeObject(const Value& value);
    std::uint32_t checkedLength(std::size_t n, const char* what) const;

    Bytes _own;
    Bytes* _out;
    /// One entry of the string reference table: a text written in full, found again by its hash and
    /// its bytes where they stand in the output (so that no copy of the text is kept).
    struct StringSlot {
        std::size_t hash = 0;
        std::size_t offset = 0;       ///< where the text's bytes start in the output
        std::uint32_t length = 0;
        std::uint32_t index = EMPTY; ///< the reference index; EMPTY for a free slot
        static constexpr std::uint32_t EMPTY = 0xFFFFFFFF;
    };
    /// The slot holding `text` (of hash `hash`), or the free slot where it would go.
    StringSlot& findString(std::string_view text, std::size_t hash);
    void growStrings();
    std::vector<StringSlot> _stringSlots; ///< open addressing, a power of two, at most half full
    std::uint32_t _stringCount = 0;
    std::unordered_map<const void*, std::uint32_t> _objects;
    std::uint32_t _objectCount = 0;
    std::unordered_map<const Traits*, std::uint32_t> _traitsByAddress;
    std::unordered_map<std::string, std::uint32_t> _traitsByContent;
    std::uint32_t _traitsCount = 0;
    std::vector<Value> _pinned; ///< keeps written data alive, so addresses stay unique
    std::vector<std::shared_ptr<const Traits>> _pinnedTraits;
    std::size_t _depth = 0; ///< levels of the value being written, and of the AMF0 around it
};

} // namespace kite::amf
