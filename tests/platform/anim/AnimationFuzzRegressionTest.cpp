// The animation fuzz target's seeds and the inputs it once failed on
// (tests/fixtures/anim/fuzz-regressions/), replayed through the target's own check.

#include "../../../fuzz/AnimationCheck.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace kite {
namespace {

TEST(FuzzRegressions, AnimationDescriptionsPassTheirCheck) {
    auto files = velmi::test::fuzzInputs("animation", VELMI_FIXTURES "/anim/fuzz-regressions");
    EXPECT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_TRUE(fuzz::checkAnimation(velmi::test::fileBytes(file)));
    }
}

} // namespace
} // namespace kite
