#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kite {

/// The bytes of `path` when it is a regular file (or a link to one) of at most `limit` bytes; nothing
/// otherwise, with the reason in `error`: "missing file", "not a regular file" (a FIFO, a socket, a
/// device, a folder), "larger than N bytes", or why it could not be opened or read. The file is opened
/// without blocking and checked on the open descriptor before a byte is read, so a FIFO or a device
/// planted under a file's name neither blocks the caller nor feeds it endlessly. Never throws but for
/// std::bad_alloc.
///
///     std::string why;
///     if (auto bytes = readRegularFile(dir / "velmi.db", 1 << 20, &why)) use(*bytes);
///     else if (why != "missing file") trace("velmi.db not read:", why);
std::optional<std::vector<std::uint8_t>> readRegularFile(const std::filesystem::path& path, std::size_t limit,
                                                          std::string* error = nullptr);

/// The reason readRegularFile gives for a file that is not there.
inline constexpr const char* MISSING_FILE = "missing file";

} // namespace kite
