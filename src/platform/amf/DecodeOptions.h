#pragma once

#include "platform/amf/Nesting.h"

#include <cstddef>

namespace kite::amf {

class ClassRegistry;

/// Limits and typing of a decode. The limits keep hostile input from exhausting the stack or memory:
/// `maxDepth` bounds nesting (MAX_DEPTH, which the encoders keep to as well); the expansion budget bounds
/// what the value holds once every reference is counted at full size (one unit per value plus one per byte of
/// text or data), at `expansionBase + expansionPerByte × input size` units, so that consumers that walk the
/// whole value (JSON, printing, equality) stay bounded too.
struct DecodeOptions {
    std::size_t maxDepth = MAX_DEPTH;
    /// 4 Mi units whatever the input, plus 64 per input byte: room for any honest value (a value
    /// without references costs a few units per byte), while a few bytes of references that would
    /// stand for gigabytes are refused.
    std::size_t expansionBase = std::size_t(4) << 20;
    std::size_t expansionPerByte = 64;
    /// Where class names are looked up; nullptr keeps every object plain. Defaults to the global one.
    const ClassRegistry* registry = defaultRegistry();

    static const ClassRegistry* defaultRegistry();
};

} // namespace kite::amf
