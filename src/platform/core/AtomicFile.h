#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kite {

/// Replaces `target` with `bytes` so that a failed or interrupted write leaves the old file whole: the
/// bytes go to a new temporary file next to the target (mode 0600, private to the user), which is flushed
/// to disk and renamed over the target; then the folder is flushed so that the rename itself is kept.
/// Returns false, with the reason in `error`, when anything fails; the target is then untouched and no
/// temporary file is left behind.
///
///     if (!writeFileAtomically(dir / "settings.db", bytes, &why)) trace("settings not saved:", why);
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr);

} // namespace kite
