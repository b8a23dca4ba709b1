#pragma once

#include "platform/amf/Dictionary.h"
#include "platform/amf/Value.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kite::amf {

/// A small persistent record private to the application, found by a name and a path: text keys with
/// AMF values, kept in one file of the storage folder (mode 0600, in a folder of mode 0700) and written
/// whole and atomically, so that a crash mid-write leaves the old record or the new one, never a mix.
///
///     SharedObject so = SharedObject::getLocal("APP_SHARED_DATA", "/");
///     if (!so.get("deviceUid").isString()) { so.set("deviceUid", id); so.flush(); }
///
/// Reading never fails outward: a missing, unreadable or damaged file gives an empty record (damage is
/// traced). Names and paths are the program's own constants; one that could leave the folder (empty,
/// with a slash or "..", other than letters, digits and "_-.") is a programming error.
class SharedObject {
public:
    /// Reads the record `name` at `localPath` ("/" or "/a/b") from storage now.
    static SharedObject getLocal(std::string_view name, std::string_view localPath = "/");
    /// The file that holds the record `name` at `localPath`.
    static std::filesystem::path fileFor(std::string_view name, std::string_view localPath = "/");

    /// The member under `key`; undefined when absent.
    const Value& get(std::string_view key) const { return _data.get(Value(key)); }
    void set(std::string key, Value value) { _data.set(Value(std::move(key)), std::move(value)); }
    bool erase(std::string_view key) { return _data.erase(Value(key)); }
    const Dictionary& data() const { return _data; }
    const std::filesystem::path& file() const { return _file; }

    /// Writes the whole record at once: a temporary file next to it, synced to disk, then renamed over
    /// it. False, with a trace line, when it cannot be written; the file then keeps its old content.
    bool flush() const;
    /// The same without waiting for the disk (writeFileBehind): the record reads back as written at once,
    /// and is on disk before anything waiting in whenFilesWritten runs. Failures are traced.
    void flushBehind() const;

private:
    bool makeFolder() const;
    std::vector<std::uint8_t> encoded() const;
    explicit SharedObject(std::filesystem::path file) : _file(std::move(file)) {}

    std::filesystem::path _file;
    Dictionary _data;
};

} // namespace kite::amf
