#pragma once

#include "platform/amf/Value.h"
#include "utils/AMFData.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmi {

/// The last successful result of each remote call, keyed by the command and its arguments, for
/// remoting connections whose cache flag is on. Held in memory, loaded from "amf.dat" in the storage
/// directory on first use (a missing or damaged file gives an empty cache, and nothing is written
/// then); save() writes it back. Records never expire.
///
///     AMFCache::setCache("BI.V1Api.Track", rest, AMFData{now, result});
///     if (auto hit = AMFCache::getCache("BI.V1Api.Track", rest)) fault(hit->Content);
class AMFCache {
public:
    AMFCache() = delete;

    static constexpr std::string_view AMF_CACHE_FILE = "amf.dat";

    /// The command, "_", then the arguments' text forms joined by ",": text as it is, numbers in decimal
    /// (a whole double like an integer), true/false, null, undefined; any other value as the JSON text of
    /// toJson(), behind its class name when it has one. "X" with ("a", 1) gives "X_a,1"; with no
    /// arguments "X_".
    static std::string cacheKey(std::string_view cmd, std::span<const kite::amf::Value> args);
    /// The key of a call that has no argument list at all: the command, then "_null".
    static std::string cacheKey(std::string_view cmd);

    /// Stores `record` under the call's key, replacing what was there.
    static void setCache(std::string_view cmd, std::span<const kite::amf::Value> args, const AMFData& record);
    /// The record under the call's key; nothing when there is none or the stored value is not a record.
    static std::optional<AMFData> getCache(std::string_view cmd, std::span<const kite::amf::Value> args);
    /// Writes the whole cache to "amf.dat"; failures are silent.
    static void save();

    /// Drops the held cache, as a restart would; for tests.
    static void resetForTests();
};

} // namespace velmi
