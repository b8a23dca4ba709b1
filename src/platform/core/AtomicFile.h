#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

/// writeFileAtomically on a thread of its own, for a write the caller need not wait for (a file made at
/// the first start): returns at once, and the writes are made one after the other in the order asked
/// for. Until a write is done, bytesBeingWritten gives its bytes to readers; a writeFileAtomically of the
/// same target waits for it first, so that an older content never lands over a newer one; a failure is
/// traced. Where no thread can run beside the loop it writes at once.
///
///     writeFileBehind(dir / "settings.db", bytes);
///     whenFilesWritten([] { sendWhatTheFileHolds(); });   // once it is on disk
void writeFileBehind(const std::filesystem::path& target, std::vector<std::uint8_t> bytes);
/// The bytes of the last writeFileBehind of `target` not yet on disk; nothing when none is under way.
std::optional<std::vector<std::uint8_t>> bytesBeingWritten(const std::filesystem::path& target);
/// Runs `then` on the main event loop once every writeFileBehind asked for so far is done (written or
/// failed); posted there even when none is under way.
void whenFilesWritten(std::function<void()> then);
/// Waits until every writeFileBehind asked for so far is done; before the process ends.
void finishFileWrites();

/// Called on the writer's thread after every file that writeFileAtomically has replaced, with its path;
/// for a platform whose files live in memory until they are copied out (a browser's IndexedDB). Set it
/// once at start; nullptr for none.
void setFileWrittenHook(std::function<void(const std::filesystem::path&)> hook);

} // namespace kite
