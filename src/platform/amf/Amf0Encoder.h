#pragma once

#include "platform/amf/Amf3Encoder.h"
#include "platform/amf/Value.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kite::amf {

/// Writes AMF0 values (the published AMF 0 specification) with the AMF0 object reference table, and
/// switches to AMF3 with the avmplus marker (0x11) where asked or where AMF0 has no form for the value
/// (E4X XML, byte arrays, vectors, dictionaries, externalizable objects, objects with a member name that
/// is empty or longer than 65535 bytes). All AMF3 values written by one
/// encoder share one set of AMF3 reference tables, as within one remoting message body.
///
///     Amf0Encoder body;
///     body.writeAmf3(argument);   // object encoding 3
///
/// Integers are written as AMF0 numbers. Texts of 2^32 bytes or more are a programming error
/// (std::length_error), and so is what AMF3 cannot hold either (see Amf3Encoder).
class Amf0Encoder {
public:
    Amf0Encoder() : _out(&_own), _amf3(_own) {}
    /// Appends to `out`, which must outlive the encoder.
    explicit Amf0Encoder(Bytes& out) : _out(&out), _amf3(out) {}
    Amf0Encoder(const Amf0Encoder&) = delete;
    Amf0Encoder& operator=(const Amf0Encoder&) = delete;

    void write(const Value& value);
    /// The avmplus marker, then the value in AMF3.
    void writeAmf3(const Value& value);
    /// A strict array whose every element is written with writeAmf3, as a remoting request's arguments.
    void writeArguments(const std::vector<Value>& items);
    const Bytes& bytes() const { return *_out; }
    /// Clears the AMF0 and the AMF3 reference tables.
    void resetReferences();

    static Bytes encode(const Value& value);

private:
    void writeValue(const Value& value);
    void writeSwitched(const Value& value); ///< writeAmf3 within a level already kept
    bool writeReference(const Value& value);
    void writeName(std::string_view name);
    void writeMembersEnd();

    Bytes _own;
    Bytes* _out;
    Amf3Encoder _amf3;
    std::unordered_map<const void*, std::uint32_t> _objects;
    std::uint32_t _objectCount = 0;
    std::vector<Value> _pinned; ///< keeps written data alive, so addresses stay unique
    std::size_t _depth = 0;     ///< levels of the value being written (see MAX_DEPTH)
};

} // namespace kite::amf
