#include "platform/assets/ImageDecoder.h"

#include <climits>
#include <cstring>

// stb_image's functions stay private to this file (STB_IMAGE_STATIC), so no other library that embeds it
// can clash with them; its failure reason is thread-local in this version.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace kite {

std::shared_ptr<Bitmap> ImageDecoder::decode(const std::vector<std::uint8_t>& bytes, std::string* error) {
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) {
        if (error) *error = bytes.empty() ? "empty file" : "file too large";
        return nullptr;
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) {
        if (error) *error = std::string("not a decodable JPEG or PNG (") + stbi_failure_reason() + ")";
        return nullptr;
    }
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    stbi_image_free(pixels);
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
