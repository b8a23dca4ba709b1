#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kite {

/// Decoded pixels in memory: RGBA, 8 bits a channel, straight alpha, rows top to bottom.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; ///< width * height * 4 bytes
};

} // namespace kite
