#pragma once

// The inputs a fuzz target's regression test replays: its committed seeds (fuzz/corpus/<target>/) and
// the inputs it once failed on, kept in a fixtures folder as "<target>-*" files.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmi::test {

inline std::vector<std::filesystem::path> fuzzInputs(const std::string& target,
                                                     const std::filesystem::path& regressions) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(VELMI_SOURCE_DIR "/fuzz/corpus/" + target, ec))
        files.push_back(e.path());
    for (const auto& e : std::filesystem::directory_iterator(regressions, ec))
        if (e.path().filename().string().starts_with(target + "-")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace velmi::test
