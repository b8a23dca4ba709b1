/*
 * Remembers results of remote calls in one process-wide dictionary that is read from disk the
 * first time a lookup, store or save needs it. A call's command and arguments become a text key,
 * and the value under it is an AMFData record in its AMF object form. Stores change memory only;
 * the file changes when save() runs.
 */
#include "utils/AMFCache.h"

#include "platform/amf/Dictionary.h"
#include "utils/AppFile.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace velmi {

namespace {

// Empty means "not loaded yet", which differs from a loaded dictionary without entries: only the
// former makes cache() read the file.
std::optional<kite::amf::Dictionary>& held() {
    static std::optional<kite::amf::Dictionary> cache;
    return cache;
}

kite::amf::Dictionary& cache() {
    auto& dictionary = held();
    if (!dictionary) {
        auto stored = AppFile::load(AppFile::cacheFile(AMFCache::AMF_CACHE_FILE));
        dictionary = stored && stored->isDictionary() ? stored->asDictionary() : kite::amf::Dictionary();
    }
    return *dictionary;
}

std::string numberText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    // Below 2^53 a whole double converts to an integer exactly, so 1920.0 gives "1920", the same
    // key text as the integer 1920. Larger or fractional values take the shortest form that reads
    // back equal, such as "0.5".
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
        return std::to_string(static_cast<long long>(d));
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, d).ptr;
    return std::string(buf, end);
}

std::string argumentText(const kite::amf::Value& v) {
    using kite::amf::Type;
    switch (v.type()) {
    case Type::String:
        return v.asString();
    case Type::Integer:
        return std::to_string(v.asInt());
    case Type::Double:
        return numberText(v.asDouble());
    case Type::Boolean:
        return v.asBool() ? "true" : "false";
    case Type::Null:
        return "null";
    case Type::Undefined:
        return "undefined";
    default:
        return v.className() + v.toJson().dump();
    }
}

} // namespace

std::string AMFCache::cacheKey(std::string_view cmd, std::span<const kite::amf::Value> args) {
    std::string key(cmd);
    key += '_';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) key += ',';
        key += argumentText(args[i]);
    }
    return key;
}

std::string AMFCache::cacheKey(std::string_view cmd) {
    return std::string(cmd) + "_null";
}

void AMFCache::setCache(std::string_view cmd, std::span<const kite::amf::Value> args, const AMFData& record) {
    cache().set(cacheKey(cmd, args), record.toValue());
}

std::optional<AMFData> AMFCache::getCache(std::string_view cmd, std::span<const kite::amf::Value> args) {
    return AMFData::fromValue(cache().get(cacheKey(cmd, args)));
}

void AMFCache::save() {
    // Going through cache() loads the file first when nothing is held yet, so an early save does
    // not replace stored entries with an empty dictionary.
    AppFile::save(AppFile::cacheFile(AMF_CACHE_FILE), kite::amf::Value(cache()));
}

void AMFCache::resetForTests() {
    held().reset();
}

} // namespace velmi
