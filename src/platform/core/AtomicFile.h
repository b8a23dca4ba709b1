#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace kite {

/// Temporary files of a target are named target + TEMPORARY_INFIX + a fresh suffix.
inline constexpr const char* TEMPORARY_INFIX = ".tmp.";
/// A temporary file older than this was left by a writer that died; the next save removes it. Younger
/// ones are left alone: they may belong to a writer of another process that is still at work.
inline constexpr std::chrono::seconds STALE_TEMPORARY_AGE{60};

/// Replaces `target` with `bytes` so that a failed or interrupted write leaves the old file whole: the
/// bytes go to a new temporary file next to the target, created exclusively under a fresh name (mode
/// 0600, never through a link), which is flushed to disk and renamed over the target; then the folder is
/// flushed so that the rename itself is kept, and stale temporaries of the target are removed.
/// Returns false, with the reason in `error`, when anything fails; the target is then untouched and no
/// temporary file is left behind.
///
///     if (!writeFileAtomically(dir / "settings.db", bytes, &why)) trace("settings not saved:", why);
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr);

/// Called on the writer's thread after every file that writeFileAtomically has replaced, with its path;
/// for a platform whose files live in memory until they are copied out (a browser's IndexedDB). Set it
/// once at start; nullptr for none.
void setFileWrittenHook(std::function<void(const std::filesystem::path&)> hook);

} // namespace kite
