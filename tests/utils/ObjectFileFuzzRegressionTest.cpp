// Object files the fuzz target once failed on (tests/fixtures/amf/fuzz-regressions/object_file-*.bin),
// and the stored fixtures, replayed through the target's own check.

#include "../../fuzz/ObjectFileCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velmi {
namespace {

kite::amf::Bytes readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return kite::amf::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FuzzRegressions, ObjectFilesPassTheLoadCheck) {
    std::vector<std::filesystem::path> files = {VELMI_FIXTURES "/amf/velmi.db",
                                                VELMI_FIXTURES "/amf/amf.dat"};
    for (const auto& entry : std::filesystem::directory_iterator(VELMI_FIXTURES "/amf/fuzz-regressions"))
        if (entry.path().filename().string().starts_with("object_file-")) files.push_back(entry.path());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_TRUE(fuzz::checkObjectFile(readBytes(file)));
    }
    // The stored fixtures themselves load.
    EXPECT_TRUE(AppFile::load(VELMI_FIXTURES "/amf/velmi.db"));
    EXPECT_TRUE(AppFile::load(VELMI_FIXTURES "/amf/amf.dat"));
}

} // namespace
} // namespace velmi
