#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kite {

struct PreparedPixels;

/// Decoded pixels in memory: RGBA, 8 bits a channel, straight alpha, rows top to bottom.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; ///< width * height * 4 bytes
    /// What an upload needs to know of the pixels, when it was worked out ahead (PreparedPixels::of).
    std::shared_ptr<const PreparedPixels> prepared;
};

} // namespace kite
