#pragma once

#include <optional>
#include <string>

namespace kite {

/// The pattern both name functions take their result from: its leftmost match, the name lazily as short
/// as the rest allows (an ECMAScript match of it gives the same name and extension).
inline constexpr const char* NAME_REGEX = R"(([^\?\/\\]+?)(?:\.([\w\-]+))?(?:\?.*)?$)";

/// The asset name of a path or URL: its last segment without the last extension and any query, "%20"
/// read as a space ("assets/mp3/1/101_cn.mp3" gives "101_cn"). Nothing for "" or a trailing separator.
std::optional<std::string> getBasenameFromUrl(const std::string& url);
/// The extension without its dot ("mp3"), or nothing.
std::optional<std::string> getExtensionFromUrl(const std::string& url);

} // namespace kite
