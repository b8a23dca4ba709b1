/*
 * Checks how a picture's size is read from its header and how one that is too large, by side or by
 * pixel count, is refused. Small fixture files are loaded into memory and their size fields
 * overwritten, so a huge picture can be claimed without storing one. Each refusal is recognised by
 * its reason text. The side limit is static state shared by the tests, so they run on a fixture
 * class that resets it.
 */
#include "platform/assets/ImageDecoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using kite::ImageDecoder;

namespace {

std::vector<std::uint8_t> fixture(const std::string& name) {
    std::ifstream in(std::string(VELMI_FIXTURES) + "/assets/pictures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Big-endian, as JPEG and PNG headers store numbers: 300 becomes 0x01 0x2c. There is no bounds
// check, so at + 1 must lie inside the vector.
void putU16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}

void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// The JPEG fixture with its frame header claiming width × height; the scan data stays 8 × 8.
std::vector<std::uint8_t> jpegClaiming(int width, int height) {
    auto bytes = fixture("blue.jpg");
    // The bound keeps i + 8, the last byte of the width, inside the file. Counted from the 0xff,
    // the height starts at 5 and the width at 7.
    for (std::size_t i = 0; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) { // SOF0: length, precision, height, width
            putU16(bytes, i + 5, height);
            putU16(bytes, i + 7, width);
            return bytes;
        }
    }
    ADD_FAILURE() << "blue.jpg has no SOF0 marker";
    return bytes;
}

// The PNG fixture (2 × 2) with its IHDR claiming width × height.
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height) {
    auto bytes = fixture("red.png");
    // The 8-byte signature and IHDR's length and type, 4 bytes each, put the width at 16. IHDR's
    // CRC keeps its old value, so the result serves for size checks, not for decoding.
    putU32(bytes, 16, width);
    putU32(bytes, 20, height);
    return bytes;
}

class ImageDecoderTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a limit lowered by one test doesn't reach the next.
    void TearDown() override { ImageDecoder::setMaxSide(0); }
};

} // namespace

TEST_F(ImageDecoderTest, TheSizeComesFromTheHeaderOfEitherFormat) {
    auto jpeg = ImageDecoder::readSize(fixture("blue.jpg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 8);
    EXPECT_EQ(jpeg->height, 8);
    auto png = ImageDecoder::readSize(pngClaiming(300, 7));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 300);
    EXPECT_EQ(png->height, 7);
    std::string why;
    EXPECT_FALSE(ImageDecoder::readSize(fixture("corrupt.jpg"), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(ImageDecoder::readSize({}, &why));
    EXPECT_EQ(why, "empty file");
}

TEST_F(ImageDecoderTest, APictureClaimingAHugeSizeIsRefusedFromItsHeader) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // 20000 x 20000 breaks both limits and must be reported by its side. 8192 x 8192 passes the
    // side limit but has 67108864 pixels, 4097 x 4096 is 4096 pixels over, and 8193 x 1 fails by
    // its side alone.
    const Case cases[] = {
        {"JPEG 20000 x 20000", jpegClaiming(20000, 20000),
         "picture of 20000 x 20000 is larger than 8192 x 8192"},
        {"PNG 20000 x 20000", pngClaiming(20000, 20000),
         "picture of 20000 x 20000 is larger than 8192 x 8192"},
        {"JPEG 8192 x 8192", jpegClaiming(8192, 8192),
         "picture of 8192 x 8192 has more than 16777216 pixels"},
        {"PNG 4097 x 4096", pngClaiming(4097, 4096), "has more than 16777216 pixels"},
        {"PNG 8193 x 1", pngClaiming(8193, 1), "is larger than 8192 x 8192"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(ImageDecoder::decode(c.bytes, &why), nullptr) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST_F(ImageDecoderTest, SizesJustInsideTheLimitsPass) {
    EXPECT_TRUE(ImageDecoder::fits({4096, 4096}));
    // 8192 * 2048 is exactly 16777216, so both limits are inclusive.
    EXPECT_TRUE(ImageDecoder::fits({8192, 2048}));
    EXPECT_TRUE(ImageDecoder::fits({1, 8192}));
    EXPECT_FALSE(ImageDecoder::fits({0, 10}));
    // The renderer's own limit lowers the side; a decodable picture at the limit still decodes.
    ImageDecoder::setMaxSide(2);
    auto red = ImageDecoder::decode(fixture("red.png"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->width, 2);
    ImageDecoder::setMaxSide(1);
    std::string why;
    EXPECT_EQ(ImageDecoder::decode(fixture("red.png"), &why), nullptr);
    EXPECT_EQ(why, "picture of 2 x 2 is larger than 1 x 1");
    ImageDecoder::setMaxSide(100000); // above the default: the default stays
    EXPECT_EQ(ImageDecoder::maxSide(), ImageDecoder::DEFAULT_MAX_SIDE);
}
