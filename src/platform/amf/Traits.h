#pragma once

#include <string>
#include <vector>

namespace kite::amf {

/// The class description of an AMF object: its class name (empty for an anonymous object), the names
/// of its sealed members in wire order, and whether it also carries dynamic members or is externalizable.
/// Objects of one class share one Traits; the AMF3 encoder writes a traits reference for a repeat.
struct Traits {
    std::string className;
    std::vector<std::string> sealedNames;
    bool dynamic = false;
    bool externalizable = false;

    bool operator==(const Traits&) const = default;
};

} // namespace kite::amf
