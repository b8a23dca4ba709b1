// The atlas and bitmap-font fuzz targets' seeds and the inputs they once failed on
// (tests/fixtures/assets/fuzz-regressions/), replayed through the targets' own checks.

#include "../../../fuzz/AssetChecks.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace kite {
namespace {

TEST(FuzzRegressions, AtlasAndBitmapFontDescriptionsPassTheirChecks) {
    for (const char* target : {"atlas", "bitmap_font"}) {
        auto files = velmi::test::fuzzInputs(target, VELMI_FIXTURES "/assets/fuzz-regressions");
        EXPECT_FALSE(files.empty()) << target;
        for (const auto& file : files) {
            SCOPED_TRACE(file.filename().string());
            auto bytes = velmi::test::fileBytes(file);
            EXPECT_TRUE(std::string(target) == "atlas" ? fuzz::checkAtlas(bytes)
                                                       : fuzz::checkBitmapFont(bytes));
        }
    }
}

} // namespace
} // namespace kite
