// Inputs the fuzz targets once failed on, replayed through the same checks. A file's name starts with
// its target: amf3-*.bin or amf0-*.bin.

#include "../../../fuzz/AmfChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kite::amf {
namespace {

TEST(FuzzRegressions, EveryRecordedInputPassesItsChecks) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VELMI_FIXTURES "/amf/fuzz-regressions")) {
        std::string name = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(name);
        if (name.starts_with("amf3-")) {
            EXPECT_TRUE(fuzz::checkAmf3(data));
            ++replayed;
        } else if (name.starts_with("amf0-")) {
            EXPECT_TRUE(fuzz::checkAmf0(data));
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

TEST(Amf0Encoder, ObjectsWithNamesAmf0CannotWriteGoAsAmf3) {
    // AMF3 allows an empty sealed member name; AMF0 ends its members with one.
    Object o(Traits{"DV.UI", {"", "a"}});
    o.set("a", 1);
    Value v(o);
    Bytes bytes = Amf0Encoder::encode(Value(Array{v, v}));
    auto r = Amf0Decoder::decode(bytes);
    ASSERT_TRUE(r) << r.error().text();
    // The strict array stays AMF0 (object 0); each element switched to AMF3 by itself.
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[5], 0x11);
    EXPECT_EQ(r.value(), Value(Array{v, v}));
}

} // namespace
} // namespace kite::amf
