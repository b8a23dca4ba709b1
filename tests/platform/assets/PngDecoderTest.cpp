/*
 * Checks the PNG decoder against a second one. makePng fills rows with seeded random samples and
 * writePng encodes them in memory with libpng; the file then goes both to stb_image, for the
 * expected RGBA, and to ImageDecoder, and the two must agree byte for byte. The other test damages
 * one good file in several ways and expects PngDecoder to refuse each with a reason.
 * STB_IMAGE_STATIC keeps this copy of stb_image private to the test, so its functions cannot clash
 * with another copy at link time.
 */
#include "platform/assets/PngDecoder.h"
#include "platform/assets/ImageDecoder.h"

#include <gtest/gtest.h>
#include <png.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include "platform/assets/StbImage.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

using kite::ImageDecoder;
using kite::PngDecoder;

namespace {

// One PNG layout to generate. The colour type and depth must be a pair the format allows, and trns
// fits only grey, RGB and palette, since PNG forbids a transparency chunk beside an alpha channel.
struct Kind {
    const char* name;
    int color; ///< PNG_COLOR_TYPE_*
    int depth; ///< bits per sample
    bool trns; ///< with a transparency chunk
    bool interlaced;
};

// Samples stored per pixel. A palette pixel falls under the default: it is a single index, not
// three colours.
int channelsOf(int color) {
    switch (color) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// The pointer given to png_set_write_fn comes back here as the output vector, so the vector must
// outlive the writing.
void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Nothing to do for a vector, yet it has to exist: given a null flush, libpng falls back to its
// stdio one, which would take the vector for a FILE.
void flush(png_structp) {}

// libpng's writer, with random samples of the given kind (packed rows as the format stores them). Plain C
// between setjmp and the rows, as libpng's errors leave by longjmp.
bool writePng(const Kind& kind, int width, int height, const std::uint8_t* rows, std::size_t stride,
              std::vector<std::uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in any later libpng call returns here with a nonzero value. png and info are set
    // before this point and not changed until they are destroyed, so they still hold good values
    // after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kind.depth, kind.color,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    png_byte alphas[256];
    // A palette may hold at most 2^depth entries: 2 for 1 bit, 16 for 4 bits, 256 for 8. With
    // exactly that many, every random index has a colour.
    const int entries = 1 << (kind.depth < 8 ? kind.depth : 8);
    for (int i = 0; i < 256; ++i) {
        palette[i] = {png_byte(i * 37), png_byte(255 - i), png_byte(i * 11)};
        alphas[i] = png_byte(i * 59);
    }
    if (kind.color == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, entries);
    if (kind.trns) {
        // A palette: alpha for its first half. Grey and RGB: the key is the first pixel's value.
        png_color_16 key{};
        // The first pixel sits in the high bits of its byte. At 2 bits, a first byte of 0xB4 is
        // shifted right by 6 and gives the key 2.
        const int max = (1 << kind.depth) - 1;
        if (kind.color == PNG_COLOR_TYPE_GRAY)
            key.gray = png_uint_16((rows[0] >> (8 - std::min(8, kind.depth))) & max);
        // PNG stores 16-bit samples high byte first, so the key needs both bytes; the step above
        // took just the first.
        if (kind.color == PNG_COLOR_TYPE_GRAY && kind.depth == 16)
            key.gray = png_uint_16(rows[0] << 8 | rows[1]);
        if (kind.color == PNG_COLOR_TYPE_RGB) {
            const int b = kind.depth / 8;
            // Reads the i-th sample of the first pixel; RGB has 8 or 16 bits per sample, so b is 1
            // or 2.
            auto sample = [&](int i) {
                return b == 2 ? png_uint_16(rows[2 * i] << 8 | rows[2 * i + 1]) : rows[i];
            };
            key.red = sample(0);
            key.green = sample(1);
            key.blue = sample(2);
        }
        // A 4-bit palette gets 16 / 2 + 1 = 9 alphas, and the entries after them count as opaque.
        // Grey and RGB pass no alphas and use the key instead.
        png_set_tRNS(png, info, alphas, kind.color == PNG_COLOR_TYPE_PALETTE ? entries / 2 + 1 : 0, &key);
    }
    // The palette and transparency must be set by now, as this writes the chunks that come before
    // the picture data.
    png_write_info(png, info);
    // Gives 7 passes for Adam7 and 1 otherwise. Each pass is handed all the full rows, and libpng
    // picks the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row(png, rows + std::size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<std::uint8_t> makePng(const Kind& kind, int width, int height, unsigned seed) {
    // Rows are rounded up to whole bytes: 13 pixels of 1 bit take (13 + 7) / 8 = 2 bytes, with 3
    // bits left over.
    const std::size_t stride = (std::size_t(width) * channelsOf(kind.color) * kind.depth + 7) / 8;
    std::vector<std::uint8_t> rows(stride * height);
    std::mt19937 random(seed);
    for (auto& b : rows)
        b = std::uint8_t(random());
    // The transparency key of grey and RGB pictures also appears elsewhere, so the keyed pixels vary.
    if (kind.trns && kind.color != PNG_COLOR_TYPE_PALETTE) {
        // Below 8 bits a pixel is smaller than a byte, so a whole byte is copied, with the key as
        // its first pixel.
        const std::size_t pixel =
            std::max<std::size_t>(1, std::size_t(channelsOf(kind.color)) * kind.depth / 8);
        // Starts at the second row, then goes three rows down and one pixel right. For 13 x 7 RGB
        // at 8 bits the stride is 39, so the copies land at bytes 39 and 159. A picture of one row
        // gets none.
        for (std::size_t at = stride; at + pixel <= rows.size(); at += 3 * stride + pixel)
            std::memcpy(rows.data() + at, rows.data(), pixel);
    }
    std::vector<std::uint8_t> file;
    if (!writePng(kind, width, height, rows.data(), stride, &file))
        ADD_FAILURE() << kind.name << ": not written";
    return file;
}

// stb_image's decoding of the same file, which the package's pictures were drawn with before.
std::vector<std::uint8_t> reference(const std::vector<std::uint8_t>& file, int& width, int& height) {
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds. A failure gives an empty vector, which
    // the caller's size check catches.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4);
    if (!pixels) return {};
    std::vector<std::uint8_t> rgba(pixels, pixels + std::size_t(width) * height * 4);
    stbi_image_free(pixels);
    return rgba;
}

} // namespace

TEST(PngDecoderTest, EveryKindOfPngDecodesToTheSameRgbaAsBefore) {
    const Kind kinds[] = {
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey 2-bit keyed", PNG_COLOR_TYPE_GRAY, 2, true, false},
        {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4, false, false},
        {"grey 8-bit keyed", PNG_COLOR_TYPE_GRAY, 8, true, false},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"RGB 8-bit keyed", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"RGB 16-bit keyed", PNG_COLOR_TYPE_RGB, 16, true, false},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        {"palette 1-bit", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {"palette 4-bit with alpha", PNG_COLOR_TYPE_PALETTE, 4, true, false},
        {"palette 8-bit with alpha", PNG_COLOR_TYPE_PALETTE, 8, true, false},
        {"RGBA 8-bit interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true},
        {"palette 2-bit interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, true},
        {"grey 1-bit interlaced", PNG_COLOR_TYPE_GRAY, 1, false, true},
    };
    // Odd sizes, so that rows end inside a byte and interlace passes are partly empty; 1 x 1 has only one.
    const std::pair<int, int> sizes[] = {{13, 7}, {1, 1}, {3, 9}};
    // A new seed for each file gives each its own samples, while every run repeats the same ones.
    unsigned seed = 1;
    for (const Kind& kind : kinds) {
        for (auto [width, height] : sizes) {
            const auto file = makePng(kind, width, height, seed++);
            int w = 0, h = 0;
            const auto expected = reference(file, w, h);
            // Stops on a failed reference, which would otherwise look like a fault of the decoder
            // under test.
            ASSERT_EQ(expected.size(), std::size_t(width) * height * 4) << kind.name;
            std::string why;
            auto bitmap = ImageDecoder::decode(file, &why);
            ASSERT_NE(bitmap, nullptr) << kind.name << " " << width << " x " << height << ": " << why;
            EXPECT_EQ(bitmap->width, width);
            EXPECT_EQ(bitmap->height, height);
            EXPECT_EQ(bitmap->pixels, expected) << kind.name << " " << width << " x " << height;
        }
    }
}

TEST(PngDecoderTest, ADamagedFileIsRefusedWithItsReason) {
    const Kind rgba{"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};
    const auto good = makePng(rgba, 40, 30, 7);
    std::vector<std::uint8_t> pixels(40 * 30 * 4);
    // The undamaged file must pass first, so that the refusals below can be put down to the
    // damage.
    ASSERT_TRUE(PngDecoder::decodeInto(good, 40, 30, pixels.data()));

    // The IDAT chunk's first data byte (after the signature, IHDR's 25 bytes and IDAT's length and type).
    const std::size_t idatData = 8 + 25 + 8;
    // Confirms that the writer put no other chunk between IHDR and IDAT, which the fixed offsets
    // rely on.
    ASSERT_EQ(std::memcmp(good.data() + 8 + 25 + 4, "IDAT", 4), 0);
    auto badCrc = good;
    badCrc[idatData + 5] ^= 0x55;
    auto cut = good;
    cut.resize(idatData + 20);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int width, height;
    };
    const Case cases[] = {
        {"IDAT damaged (its CRC no longer matches)", badCrc, 40, 30},
        {"cut inside its picture data", cut, 40, 30},
        {"another size than its header", good, 40, 31},
        {"no PNG at all", std::vector<std::uint8_t>(100, 0x42), 40, 30},
    };
    for (const Case& c : cases) {
        // Sized from the case's own width and height, so the 40 x 31 case has room for the size it
        // claims.
        std::vector<std::uint8_t> out(std::size_t(c.width) * c.height * 4);
        std::string why;
        EXPECT_FALSE(PngDecoder::decodeInto(c.bytes, c.width, c.height, out.data(), &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    // Through the picture decoder, the reason says what the file is not.
    std::string why;
    EXPECT_EQ(ImageDecoder::decode(badCrc, &why), nullptr);
    // rfind from position 0 matches only at the start, so the reason must begin with this text.
    EXPECT_EQ(why.rfind("not a decodable PNG (", 0), 0u) << why;
}
