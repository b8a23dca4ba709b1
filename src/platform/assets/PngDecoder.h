#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kite {

/// Decodes a PNG file (libpng) row by row straight into a caller's RGBA buffer, so that decoding needs
/// no image-sized memory beside the picture itself. Every PNG kind comes out as 8-bit RGBA, straight
/// alpha: palettes and grey expanded, transparency keys turned into alpha, 16-bit samples cut to their
/// high byte, opaque kinds given alpha 255, interlaced pictures put together in place. Thread-safe.
///
///     std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
///     if (!PngDecoder::decodeInto(bytes, width, height, pixels.data(), &error)) ...
class PngDecoder {
public:
    /// Decodes `bytes` into `out` (width * height * 4 bytes). False, with the reason in `error`, when the
    /// bytes are no decodable PNG or their header gives another size; `out` then holds whatever was
    /// decoded before the fault.
    static bool decodeInto(const std::vector<std::uint8_t>& bytes, int width, int height, std::uint8_t* out,
                           std::string* error = nullptr);
};

} // namespace kite
