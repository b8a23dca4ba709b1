/*
 * Looks entries up by key and answers an absent key with undefined or the caller's fallback.
 */
#include "platform/amf/Dictionary.h"

namespace kite::amf {

namespace {
const Value UNDEFINED;
}

Dictionary::Dictionary(std::initializer_list<std::pair<Value, Value>> entries) {
    // A repeated key keeps its first place but takes the later value.
    for (const auto& [k, v] : entries)
        _entries.set(k, v);
}

const Value& Dictionary::get(const Value& key) const {
    const Value* v = _entries.find(key);
    return v ? *v : UNDEFINED;
}

Value Dictionary::get(const Value& key, Value fallback) const {
    const Value* v = _entries.find(key);
    return v ? *v : fallback;
}

} // namespace kite::amf
