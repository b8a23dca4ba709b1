#pragma once

// What the AMF fuzz targets do with one input, shared with the regression tests that replay the inputs
// the fuzzers once crashed on. A check returns false when a property fails; a crash, a sanitizer report
// or an exception out of a check is a finding by itself.

#include "platform/amf/Amf.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>

namespace kite::amf::fuzz {

/// The AMF3 decoder. Whatever it accepts must survive what the application does with a value:
/// re-encoding (which must decode back to an equal value), JSON and the readable text.
inline bool checkAmf3(std::span<const std::uint8_t> input) {
    DecodeOptions options;
    options.registry = nullptr;
    auto r = Amf3Decoder::decode(input, options);
    if (!r) return true;
    const Value& v = r.value();
    Bytes again = Amf3Encoder::encode(v);
    DecodeOptions roomy = options;
    roomy.expansionBase = std::size_t(1) << 30; // the same value, perhaps in fewer bytes
    auto back = Amf3Decoder::decode(again, roomy);
    if (!back || !(back.value() == v)) return false;
    (void)v.toJson().dump();
    (void)inspect(v);
    return true;
}

/// The AMF0 decoder and remoting packets, as a remoting client reads a reply. What is accepted is
/// encoded again both ways, decoded again, and rendered as JSON and readable text.
inline bool checkAmf0(std::span<const std::uint8_t> input) {
    DecodeOptions options;
    options.registry = nullptr;
    DecodeOptions roomy = options;
    roomy.expansionBase = std::size_t(1) << 30;
    if (auto packet = Packet::decode(input, options)) {
        for (auto encoding : {ObjectEncoding::Amf0, ObjectEncoding::Amf3}) {
            auto back = Packet::decode(packet.value().encode(encoding), roomy);
            if (!back || back.value().messages.size() != packet.value().messages.size()) return false;
        }
        (void)inspect(packet.value());
        for (const auto& m : packet.value().messages)
            (void)m.body.toJson().dump();
    }
    if (auto value = Amf0Decoder::decode(input, options)) {
        if (!Amf0Decoder::decode(Amf0Encoder::encode(value.value()), roomy)) return false;
        (void)value.value().toJson().dump();
    }
    return true;
}

} // namespace kite::amf::fuzz
