/*
 * Converts a cached result to and from the object form kept in the cache file, refusing values of
 * another shape.
 */
#include "utils/AMFData.h"

#include "platform/amf/Object.h"

namespace velmi {

kite::amf::Value AMFData::toValue() const {
    kite::amf::Object o(kite::amf::Traits{std::string(CLASS_NAME), {"Time", "Content"}});
    o.set("Time", Time);
    o.set("Content", Content);
    return kite::amf::Value(std::move(o));
}

std::optional<AMFData> AMFData::fromValue(const kite::amf::Value& value) {
    if (!value.isObject() || value.asObject().traits().externalizable) return std::nullopt;
    if (!value.className().empty() && value.className() != CLASS_NAME) return std::nullopt;
    const kite::amf::Value& time = value.get("Time");
    // Time alone decides whether the record is accepted; Content is passed on as get() returns it,
    // with no check.
    if (!time.isNumber()) return std::nullopt;
    return AMFData{time.asDouble(), value.get("Content")};
}

} // namespace velmi
