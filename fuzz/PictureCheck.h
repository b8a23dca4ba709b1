#pragma once

// What the picture fuzz target does with one input, shared with the regression test: the header check
// gives a size or refuses; decoding must agree with it (a picture refused by its header is never decoded,
// a decoded one has the header's size and all its pixels). Returns false when a property fails.

#include "platform/assets/ImageDecoder.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kite::fuzz {

/// The side the check decodes up to: small, so that each run stays fast; the limits are the same code.
inline constexpr int PICTURE_CHECK_MAX_SIDE = 128;

inline bool checkPicture(std::span<const std::uint8_t> input) {
    ImageDecoder::setMaxSide(PICTURE_CHECK_MAX_SIDE);
    std::vector<std::uint8_t> bytes(input.begin(), input.end());
    std::string why;
    auto size = ImageDecoder::readSize(bytes, &why);
    if (!size && why.empty()) return false; // a refusal always says why
    const bool fits = size && ImageDecoder::fits(*size);
    why.clear();
    auto bitmap = ImageDecoder::decode(bytes, &why);
    if (!bitmap) return !why.empty();
    if (!fits) return false; // decoded although the header check refuses it
    return bitmap->width == size->width && bitmap->height == size->height &&
           bitmap->pixels.size() == std::size_t(bitmap->width) * std::size_t(bitmap->height) * 4;
}

} // namespace kite::fuzz
