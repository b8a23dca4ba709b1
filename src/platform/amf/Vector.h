#pragma once

#include "platform/amf/Value.h"

#include <string>
#include <vector>

namespace kite::amf {

/// Vector.<int>, Vector.<uint> or Vector.<Number> (IntVector, UintVector, DoubleVector); `fixed` is the
/// vector's fixed-length flag. Doubles compare as Value does (NaN equals NaN).
template <class T> struct Vector {
    bool fixed = false;
    std::vector<T> items;

    bool operator==(const Vector& other) const {
        if (fixed != other.fixed || items.size() != other.items.size()) return false;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!(items[i] == other.items[i] || (items[i] != items[i] && other.items[i] != other.items[i])))
                return false;
        return true;
    }
};

/// Vector.<T> of objects; `typeName` is the element class name as written ("*" for Vector.<*>).
struct ObjectVector {
    bool fixed = false;
    std::string typeName;
    std::vector<Value> items;

    bool operator==(const ObjectVector& other) const = default;
};

} // namespace kite::amf
