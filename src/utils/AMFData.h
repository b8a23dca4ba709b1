#pragma once

#include "platform/amf/Value.h"

#include <optional>
#include <string_view>

namespace velmi {

/// One stored result of a remote call: when it arrived and the result as the server sent it. In the
/// cache file it is an object of class "AMFData" with the sealed members Time and Content.
///
///     AMFCache::setCache(cmd, rest, AMFData{nowMillis, result});
struct AMFData {
    static constexpr std::string_view CLASS_NAME = "AMFData";

    double Time = 0; ///< ms since 1970-01-01 00:00:00 UTC
    kite::amf::Value Content;

    kite::amf::Value toValue() const;
    /// The record a stored value holds: an object of class "AMFData" (or an anonymous one) with a
    /// numeric Time; nothing for any other value.
    static std::optional<AMFData> fromValue(const kite::amf::Value& value);

    bool operator==(const AMFData&) const = default;
};

} // namespace velmi
