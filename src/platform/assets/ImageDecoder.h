#pragma once

#include "platform/display/Bitmap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kite {

/// Decodes JPEG (stb_image) and PNG (libpng, row by row into the bitmap: PngDecoder) files into RGBA
/// bitmaps. Thread-safe; the asset manager calls it on its worker threads.
///
///     auto bitmap = ImageDecoder::decode(bytes, &error);   // nullptr and `error` set when undecodable
///
/// A picture's size is read from its header and checked before anything is decoded, so that a small file
/// that claims a huge size (a 14 KB JPEG of 20000 × 20000) is refused without allocating its pixels.
class ImageDecoder {
public:
    /// Longest side of a picture: the smallest texture limit of the renderers the application meets
    /// (OpenGL ES 2 boxes), lowered by setMaxSide to the renderer's own limit when it is known. A larger
    /// picture could never be drawn.
    static constexpr int DEFAULT_MAX_SIDE = 8192;
    /// Most pixels of a picture: 16 M (64 MB as RGBA), four times the largest atlas of the package; a
    /// set-top box with 1 GB of memory cannot hold pictures of many times that.
    static constexpr std::int64_t MAX_PIXELS = 4096LL * 4096;

    struct Size {
        int width = 0, height = 0;
    };
    /// The width and height a JPEG or PNG header gives, or nothing (with the reason) when the bytes are
    /// not one. Reads only the header.
    static std::optional<Size> readSize(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);
    /// Whether a picture of that size may be decoded (both sides from 1 to maxSide(), at most MAX_PIXELS).
    static bool fits(Size size, std::string* error = nullptr);

    static std::shared_ptr<Bitmap> decode(const std::vector<std::uint8_t>& bytes,
                                          std::string* error = nullptr);
    /// Reads only the header: the picture's size, or false when the bytes are no JPEG or PNG.
    static bool size(const std::vector<std::uint8_t>& bytes, int& width, int& height);
    /// Whether the bytes start like a JPEG or a PNG file.
    static bool looksLikeImage(const std::vector<std::uint8_t>& bytes);

    /// The longest side accepted: DEFAULT_MAX_SIDE, or a smaller limit set by the renderer. Values of 0
    /// or less (no known limit) and values above DEFAULT_MAX_SIDE leave DEFAULT_MAX_SIDE.
    static void setMaxSide(int side);
    static int maxSide();
};

} // namespace kite
