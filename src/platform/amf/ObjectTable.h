#pragma once

#include "platform/amf/DecodeContext.h"
#include "platform/amf/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kite::amf {

/// The object reference table of one decode, alike in AMF0 and AMF3: every referenceable object in the
/// order it began, finished or still being read, with what a reference to it costs.
///
///     std::size_t i = table.begin(Type::Array);
///     ... read the members ...
///     value = table.finish(i, spentOnIt, std::move(value));
///     Value again = table.reference(index, ctx);
class ObjectTable {
public:
    /// A new entry for an object whose reading starts now; its index.
    std::size_t begin(Type type) {
        _entries.push_back(Entry{type, std::nullopt, 0, std::nullopt});
        return _entries.size() - 1;
    }

    /// The object at `index` is read: it costs `weight` expansion units, and back-references made while
    /// it was read now point to `value`. Returns the value to hand on.
    Value finish(std::size_t index, std::size_t weight, Value value) {
        Entry& e = _entries[index];
        if (e.placeholder) {
            e.placeholder->adopt(std::move(value));
            value = *e.placeholder;
            e.placeholder.reset();
        }
        e.value = value;
        e.weight = weight;
        return value;
    }

    /// The object a reference to `index` gives, charged to `c`. An object still being read can only be a
    /// container around the reference: it gives a weak back-reference, which is not walked again and so
    /// costs one unit. An index out of range fails the decode.
    Value reference(std::size_t index, DecodeContext& c) {
        if (index >= _entries.size()) c.fail("object reference " + std::to_string(index) + " is out of range");
        Entry& e = _entries[index];
        if (!e.value) {
            if (!e.placeholder) e.placeholder = Value::placeholder(e.type);
            c.charge(1);
            c.noteBackReference();
            return e.placeholder->weakCopy();
        }
        c.charge(e.weight);
        return *e.value;
    }

    /// Appends the finished objects to `into` (what a decoded value keeps alive for its back-references).
    void appendFinished(std::vector<Value>& into) const {
        for (const Entry& e : _entries)
            if (e.value) into.push_back(*e.value);
    }

    void clear() { _entries.clear(); }

private:
    struct Entry {
        Type type;
        std::optional<Value> value;       ///< nothing while the object is still being read
        std::size_t weight = 0;           ///< expansion units of the whole object
        std::optional<Value> placeholder; ///< what back-references to it point to, once there is one
    };
    std::vector<Entry> _entries;
};

} // namespace kite::amf
