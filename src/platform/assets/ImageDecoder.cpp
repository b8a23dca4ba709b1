#include "platform/assets/ImageDecoder.h"

#include "platform/assets/PngDecoder.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

// stb_image's functions stay private to this file (STB_IMAGE_STATIC), so no other library that embeds it
// can clash with them; its failure reason is thread-local in this version.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// Zeroed allocations: this stb_image reads parts of its decoder state that a damaged file never set (a
// Huffman table no segment defined), which would otherwise hold whatever an earlier allocation left there.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#include "platform/assets/StbImage.h"

namespace kite {

namespace {

std::atomic<int> g_maxSide{ImageDecoder::DEFAULT_MAX_SIDE};

bool isPng(const std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t PNG[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= sizeof PNG && std::memcmp(bytes.data(), PNG, sizeof PNG) == 0;
}

// Checks the Huffman tables (DHT segments) of a JPEG file before stb_image sees them: this stb_image does
// not check that a table holds at most 256 codes, and writes past its arrays when one claims more. Every
// place where stb_image could find a DHT marker (the bytes FF C4; inside entropy-coded data FF is always
// followed by 00 or a marker) is read the way it reads one: the segment's length, then tables of a class
// and number byte, 16 counts and the codes, bytes past the end reading as 0. Returns the reason, or "".
std::string checkJpegTables(const std::vector<std::uint8_t>& b) {
    constexpr std::size_t MAX_TABLE_CODES = 256;
    auto at = [&](std::size_t i) -> std::size_t { return i < b.size() ? b[i] : 0; };
    for (std::size_t marker = 0; marker + 1 < b.size(); ++marker) {
        if (b[marker] != 0xff || b[marker + 1] != 0xc4) continue;
        std::size_t i = marker + 2;
        long left = long(at(i) << 8 | at(i + 1)) - 2;
        i += 2;
        while (left > 0 && i < b.size()) {
            const std::size_t q = at(i);
            if ((q >> 4) > 1 || (q & 15) > 3) break; // stb_image refuses the table
            std::size_t codes = 0;
            for (std::size_t k = 1; k <= 16; ++k)
                codes += at(i + k);
            if (codes > MAX_TABLE_CODES)
                return "a Huffman table of " + std::to_string(codes) + " codes (at most 256)";
            i += 17 + codes;
            left -= long(17 + codes);
        }
    }
    return "";
}

} // namespace

void ImageDecoder::setMaxSide(int side) {
    g_maxSide = side > 0 && side < DEFAULT_MAX_SIDE ? side : DEFAULT_MAX_SIDE;
}

int ImageDecoder::maxSide() {
    return g_maxSide;
}

std::optional<ImageDecoder::Size> ImageDecoder::readSize(const std::vector<std::uint8_t>& bytes,
                                                         std::string* error) {
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) {
        if (error) *error = bytes.empty() ? "empty file" : "file too large";
        return std::nullopt;
    }
    Size size;
    // PNG: the first chunk is IHDR, width and height as 31-bit big-endian numbers. Read here rather than
    // by stb_image, which refuses a large one without saying why.
    static const std::uint8_t PNG[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (bytes.size() >= 24 && std::memcmp(bytes.data(), PNG, sizeof PNG) == 0) {
        auto u32 = [&](std::size_t at) {
            return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                   std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
        };
        std::uint32_t w = u32(16), h = u32(20);
        if (w > std::uint32_t(INT_MAX) || h > std::uint32_t(INT_MAX)) {
            if (error) *error = "not a PNG picture (a side larger than the format allows)";
            return std::nullopt;
        }
        // stb_image grows its buffer to an IDAT chunk's declared length before it reads the chunk, so a
        // 100-byte file could make it ask for gigabytes: every chunk must lie within the file.
        for (std::size_t at = 8; at + 8 <= bytes.size();) {
            const std::size_t length = u32(at);
            if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4) {
                if (error)
                    *error = "not a sound PNG picture (a chunk of " + std::to_string(length) +
                             " bytes goes past the end of the file)";
                return std::nullopt;
            }
            if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) break;
            at += 12 + length;
        }
        size.width = int(w);
        size.height = int(h);
        return size;
    }
    // Whatever its first bytes (stb_image also takes fill bytes before the JPEG start marker).
    if (std::string why = checkJpegTables(bytes); !why.empty()) {
        if (error) *error = "not a sound JPEG picture (" + why + ")";
        return std::nullopt;
    }
    // JPEG: stb_image reads the markers up to the first frame header, with the same parser that decodes,
    // so the size it gives is the size decoding would allocate.
    int channels = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &size.width, &size.height, &channels)) {
        if (error) *error = std::string("not a JPEG or PNG picture (") + stbi_failure_reason() + ")";
        return std::nullopt;
    }
    return size;
}

bool ImageDecoder::fits(Size size, std::string* error) {
    const int side = maxSide();
    std::string why;
    if (size.width < 1 || size.height < 1)
        why = "has no pixels";
    else if (size.width > side || size.height > side)
        why = "is larger than " + std::to_string(side) + " x " + std::to_string(side);
    else if (std::int64_t(size.width) * size.height > MAX_PIXELS)
        why = "has more than " + std::to_string(MAX_PIXELS) + " pixels";
    if (why.empty()) return true;
    if (error)
        *error = "picture of " + std::to_string(size.width) + " x " + std::to_string(size.height) + " " + why;
    return false;
}

std::shared_ptr<Bitmap> ImageDecoder::decode(const std::vector<std::uint8_t>& bytes, std::string* error) {
    auto size = readSize(bytes, error);
    if (!size || !fits(*size, error)) return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    if (isPng(bytes)) {
        // Straight into the bitmap, a row at a time: the picture is the only image-sized buffer.
        bitmap->pixels.resize(std::size_t(size->width) * std::size_t(size->height) * 4);
        std::string why;
        if (!PngDecoder::decodeInto(bytes, size->width, size->height, bitmap->pixels.data(), &why)) {
            if (error) *error = "not a decodable PNG (" + why + ")";
            return nullptr;
        }
        bitmap->width = size->width;
        bitmap->height = size->height;
        return bitmap;
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) {
        if (error) *error = std::string("not a decodable JPEG or PNG (") + stbi_failure_reason() + ")";
        return nullptr;
    }
    std::unique_ptr<stbi_uc, void (*)(void*)> owned(pixels, stbi_image_free);
    if (width != size->width || height != size->height) {
        // Never seen; the header check would not have covered what was decoded.
        if (error) *error = "picture decoded at another size than its header gives";
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    return bitmap;
}

bool ImageDecoder::size(const std::vector<std::uint8_t>& bytes, int& width, int& height) {
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) return false;
    int channels = 0;
    return stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels) == 1 &&
           width > 0 && height > 0;
}

bool ImageDecoder::looksLikeImage(const std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t PNG[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= sizeof PNG && std::memcmp(bytes.data(), PNG, sizeof PNG) == 0) return true;
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

} // namespace kite
