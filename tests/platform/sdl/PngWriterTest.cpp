#include "platform/sdl/PngWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kite;

// A write that fails on the writer's thread comes back with SDL's error, one that works with none. The
// thread frees what SDL kept for it (the error text): the sanitized build's leak check would find it at
// the end of the process otherwise.
TEST(PngWriter, EachWriteIsReportedWithItsErrorOrNone) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto good = dir / "velmi-png-writer-good.png", bad = dir / "velmi-png-writer-bad.png";
    PngWriter png;
    std::string error;
    std::string written = "not reported", refused = "not reported";
    ASSERT_TRUE(png.start(
        good.string(), std::vector<unsigned char>(16 * 8 * 3, 200), 16, 8,
        [&](const std::string& e) { written = e; }, error));
    ASSERT_TRUE(png.start(
        bad.string(), {}, -1, 8, [&](const std::string& e) { refused = e; }, error));
    png.finish();
    EXPECT_EQ(png.pending(), 0);
    EXPECT_EQ(written, "");
    EXPECT_GT(std::filesystem::file_size(good), 0u);
    EXPECT_NE(refused, "not reported");
    EXPECT_NE(refused, "");
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}
