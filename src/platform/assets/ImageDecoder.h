#pragma once

#include "platform/display/Bitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kite {

/// Decodes JPEG and PNG files (stb_image) into RGBA bitmaps. Thread-safe; the asset manager calls it on
/// its worker threads.
///
///     auto bitmap = ImageDecoder::decode(bytes, &error);   // nullptr and `error` set when undecodable
class ImageDecoder {
public:
    static std::shared_ptr<Bitmap> decode(const std::vector<std::uint8_t>& bytes,
                                          std::string* error = nullptr);
    /// Reads only the header: the picture's size, or false when the bytes are no JPEG or PNG.
    static bool size(const std::vector<std::uint8_t>& bytes, int& width, int& height);
    /// Whether the bytes start like a JPEG or a PNG file.
    static bool looksLikeImage(const std::vector<std::uint8_t>& bytes);
};

} // namespace kite
