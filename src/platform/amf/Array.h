#pragma once

#include "platform/amf/OrderedMap.h"
#include "platform/amf/Value.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace kite::amf {

/// An ActionScript Array: a dense part (indexes 0 .. n−1) and an associative part (text keys, in the
/// order written).
///
///     Array a{1, "two", 3.0};
///     a.associative.set("name", "list");
class Array {
public:
    using Members = OrderedMap<std::string, Value, StringHash, std::equal_to<>>;

    Array() = default;
    Array(std::initializer_list<Value> items) : dense(items) {}
    explicit Array(std::vector<Value> items) : dense(std::move(items)) {}

    std::vector<Value> dense;
    Members associative;

    bool operator==(const Array& other) const = default;
};

} // namespace kite::amf
