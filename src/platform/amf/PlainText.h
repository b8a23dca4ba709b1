#pragma once

#include "platform/amf/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kite::amf {

/// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) without
/// control characters (U+0000–U+001F, U+007F–U+009F): a text that can be stored, logged and drawn as it
/// is.
bool isPlainText(std::string_view text);

/// The first text in `value` (a string, a key or a member name, at any depth; references are walked once
/// where each stands, so a shared object is walked at each of its references: the decode budget bounds
/// that) that is not plain text, cut to 64 bytes and escaped for a message, or nothing
/// when every text is plain.
std::optional<std::string> findImproperText(const Value& value);

} // namespace kite::amf
