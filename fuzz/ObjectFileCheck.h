#pragma once

// What the object-file fuzz target does with one input, shared with the regression test: the bytes are
// written as a file and read back with AppFile::load, as a stored "velmi.db" or "amf.dat" would be; a
// value it gives must save and load again unchanged, and render as JSON. Returns false when a property
// fails.

#include "platform/amf/Value.h"
#include "utils/AppFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <unistd.h>

namespace velmi::fuzz {

/// A scratch folder for the check's files, on tmpfs where there is one (saves flush to disk); removed
/// when the process ends.
inline const std::filesystem::path& scratchFolder() {
    struct Scratch {
        Scratch() {
            std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
            path = base / ("velmi-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        ~Scratch() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        std::filesystem::path path;
    };
    static const Scratch scratch;
    return scratch.path;
}

inline bool checkObjectFile(std::span<const std::uint8_t> input) {
    auto file = scratchFolder() / "input.db";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    std::optional<kite::amf::Value> value = AppFile::load(file);
    if (!value) return true;
    auto again = scratchFolder() / "again.db";
    AppFile::save(again, value);
    std::optional<kite::amf::Value> back = AppFile::load(again);
    if (!back || !(*back == *value)) return false;
    (void)value->toJson().dump();
    return true;
}

} // namespace velmi::fuzz
