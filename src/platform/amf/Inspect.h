#pragma once

#include "platform/amf/Packet.h"
#include "platform/amf/Value.h"

#include <string>

namespace kite::amf {

/// Readable text of a value for people who inspect stored files and captured packets. It keeps the AMF
/// types apart: "int 1" and "double 1.0", "dictionary" and "object", class names, sealed and dynamic
/// members, the weak-keys and fixed flags; texts are quoted with escapes (bytes that are not UTF-8 as
/// \xNN); dates in ISO 8601 as ECMAScript writes them (+275760-09-13T00:00:00.000Z past the year
/// 9999); a back-reference as "circular reference to the enclosing" and its kind. Nested values are
/// indented by two spaces a level; the text ends without a newline.
///
///     dictionary (2) {
///       "backgroundMp3" => true
///       "quillanQrcode" => int 1
///     }
std::string inspect(const Value& value);
/// A packet: its version, then every header and message with its value.
std::string inspect(const Packet& packet);

} // namespace kite::amf
