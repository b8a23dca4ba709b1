// Pictures the fuzz target once failed on (tests/fixtures/assets/pictures/fuzz-regressions/), and the
// seeds, replayed through the target's own check. Under the sanitizers a picture that reaches a fault of
// the decoder stops the test.

#include "../../../fuzz/PictureCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PictureFuzzRegressions : public ::testing::Test {
protected:
    void TearDown() override { kite::ImageDecoder::setMaxSide(0); }
};

} // namespace

TEST_F(PictureFuzzRegressions, EveryStoredInputPassesTheCheck) {
    std::vector<std::filesystem::path> files;
    for (const char* dir :
         {VELMI_FIXTURES "/assets/pictures/fuzz-regressions", VELMI_SOURCE_DIR "/fuzz/corpus/picture"})
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            files.push_back(entry.path());
    ASSERT_GE(files.size(), 8u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_TRUE(kite::fuzz::checkPicture(readBytes(file)));
    }
}

TEST_F(PictureFuzzRegressions, WhatWouldHurtTheDecoderIsRefusedBeforeDecoding) {
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        // The decoder would write past its Huffman arrays.
        {"picture-dht-too-many-codes.jpg", "a Huffman table of"},
        {"picture-dht-after-fill-bytes.jpg", "a Huffman table of"},
        // 104 bytes whose IDAT claims 1.2 GB: the decoder would grow its buffer to 2 GB first.
        {"picture-idat-longer-than-file.png", "goes past the end of the file"},
    };
    for (const Case& c : cases) {
        std::string why;
        auto bytes = readBytes(std::string(VELMI_FIXTURES "/assets/pictures/fuzz-regressions/") + c.file);
        EXPECT_EQ(kite::ImageDecoder::decode(bytes, &why), nullptr) << c.file;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.file << ": " << why;
    }
}
