#pragma once

#include "platform/amf/Value.h"
#include "platform/assets/AssetName.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kite {
class AssetManager;
}

namespace velmi {

/// The application's file functions: paths in the install directory (read only) and in the private
/// storage directory (the cache directory, read and write), asset names, loading one file into a fresh
/// asset manager, and reading and writing object files (one AMF3 value, zlib-compressed, behind a
/// 16-byte header), text files and byte files. No state of its own; every file is opened, used and
/// closed within one call.
///
///     auto file = AppFile::cacheFile("velmi.db");
///     AppFile::save(file, kite::amf::Value(settings));
///     if (auto v = AppFile::load(file); v && v->isDictionary()) ...
///
/// Object file layout (big-endian): u32 0, u32 length of the compressed payload, f64 time of writing in
/// ms since the epoch, then the zlib stream (RFC 1950) of the AMF3 value. Readers ignore the first 16
/// bytes and take everything after them as the payload.
///
/// An empty path stands for no file reference.
class AppFile {
public:
    AppFile() = delete;

    /// The pattern the two name functions take their result from.
    static constexpr const char* NAME_REGEX = kite::NAME_REGEX;

    /// `path` (relative, "/"-separated) in the install directory. Only resolves: no substitution, no
    /// test for existence.
    static std::filesystem::path appFile(std::string_view path);
    /// `path` in the storage directory, as an absolute native path.
    static std::filesystem::path cacheFile(std::string_view path);

    /// The asset name of a path or URL (last segment without its last extension and query, "%20" read
    /// as a space), or nothing for "" or a path that ends with a separator.
    static std::optional<std::string> getBasenameFromUrl(const std::string& url);
    /// The extension without its dot, or nothing.
    static std::optional<std::string> getExtensionFromUrl(const std::string& url);

    using AssetsLoaded = std::function<void(std::shared_ptr<kite::AssetManager>)>;
    /// Loads one file into a new asset manager and returns it at once: an http(s) URL as it is, else the
    /// storage directory's copy of the relative path when there is one, else the install directory's,
    /// else nothing. When the load ends (at once when nothing was queued, before this returns), a
    /// memory-reclaim hint is given and `onComplete` receives the same manager. The load goes on when
    /// the caller drops the manager; purging it cancels the load and the callback.
    static std::shared_ptr<kite::AssetManager> loadAssets(const std::string& url,
                                                          AssetsLoaded onComplete = {});

    /// The value of an object file; nothing for no file, a missing, short, damaged or undecodable one,
    /// one larger than MAX_OBJECT_FILE or whose value holds more than MAX_OBJECT_UNITS, or something
    /// other than a regular file (a FIFO, a socket, a device: refused unread, with a trace). Never throws.
    static std::optional<kite::amf::Value> load(const std::filesystem::path& file);
    /// Writes `value` as an object file, replacing the file; does nothing when the value is absent. The
    /// bytes go to a temporary file next to it that is flushed to disk and then renamed over the file,
    /// so a failed or interrupted write leaves the old file whole. A failure is traced with the file and
    /// the reason, and returns false with the reason in `error`; nothing to write counts as success.
    /// Never throws.
    static bool save(const std::filesystem::path& file, const std::optional<kite::amf::Value>& value,
                     std::string* error = nullptr);
    /// The same without waiting for the disk (kite::writeFileBehind), for a file made at the first start:
    /// load() reads it back as written at once, it is on disk before what waits in
    /// kite::whenFilesWritten runs, and a later save() lands after it. Failures are traced.
    static void saveBehind(const std::filesystem::path& file, const kite::amf::Value& value);

    /// The bytes of a text file (UTF-8); the empty text when there is no file or it is not a regular file
    /// (a FIFO, a socket, a device: refused unread, with a trace; the same for every read here). Throws
    /// std::runtime_error when the file cannot be read.
    static std::string readTxtFile(const std::filesystem::path& file);
    /// Writes the text, replacing the file; does nothing without a file or a text. Throws
    /// std::runtime_error when the file cannot be written.
    static void writeTxtFile(const std::filesystem::path& file, const std::optional<std::string>& text);
    /// The bytes of a file, inflated from one zlib stream when `compress` is set; nothing when there is
    /// no file. Throws std::runtime_error when reading or inflating fails.
    static std::optional<kite::amf::Bytes> readDataFile(const std::filesystem::path& file,
                                                        bool compress = false);
    /// Writes `data`, replacing the file; does nothing without a file or data. With `compress` the
    /// caller's buffer itself is first compressed as one zlib stream and keeps the compressed bytes.
    /// Throws std::runtime_error when compressing or writing fails.
    static void writeDataFile(const std::filesystem::path& file, kite::amf::Bytes* data,
                              bool compress = false);

    /// Largest payload an object file or a compressed byte file inflates to; more is a damaged file.
    static constexpr std::size_t MAX_INFLATED = std::size_t(64) << 20;
    /// Largest object file load() reads: the settings and the call cache take a few hundred bytes, so
    /// this is far beyond anything the application writes; a larger file (or an endless one, such as a
    /// device) reads as nothing, and reading stops there, so a planted file costs no more memory.
    static constexpr std::size_t MAX_OBJECT_FILE = std::size_t(16) << 20;
    /// What the value of an object file may hold, in the decoder's units (a unit per value and per byte
    /// of text or data, every reference counted at the size of what it refers to), whatever the file's
    /// size: the stores hold a few hundred units, and a file of a few bytes of references would stand
    /// for millions of values that every later save and log line walks. A file over it reads as nothing.
    static constexpr std::size_t MAX_OBJECT_UNITS = 256 * 1024;
};

} // namespace velmi
