#pragma once

#include "platform/display/Bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kite {

/// What an upload works out from a bitmap's pixels before they go to the GPU: which blocks of pixels are
/// opaque and, for a wholly opaque bitmap, its pixels in 16 bits. Made by the upload itself, or ahead on
/// the thread that decoded the bitmap, so that the upload on the loop thread only hands pixels over.
/// Immutable once made; it describes the pixels the bitmap had then.
///
///     auto bitmap = ImageDecoder::decode(bytes);                     // a worker
///     bitmap->prepared = PreparedPixels::of(*bitmap);
///     auto texture = SdlTexture::fromBitmap(context, *bitmap);       // the loop: no pass over the pixels
struct PreparedPixels {
    /// The side of a block of `opaqueBlocks`, in pixels.
    static constexpr int BLOCK = 8;

    int width = 0;
    int height = 0;
    bool opaque = false; ///< no pixel below alpha 255
    /// One per BLOCK x BLOCK block (the last ones in a row or column may be cut), rows first: 1 when every
    /// pixel of the block is opaque.
    std::vector<std::uint8_t> opaqueBlocks;
    /// An opaque bitmap's pixels as RGB565 (5 bits red in the top bits, 6 green, 5 blue), each channel
    /// ordered-dithered between the two levels around it; empty for a bitmap that is not opaque.
    std::vector<std::uint16_t> rgb565;

    /// Works it all out from `bitmap` (RGBA, width * height * 4 bytes; nothing for a bitmap without them),
    /// the 16-bit pixels only when `withRgb565`.
    static std::shared_ptr<const PreparedPixels> of(const Bitmap& bitmap, bool withRgb565 = true);
    /// The one made ahead for `bitmap` (Bitmap::prepared) when it is of its size and holds what is asked
    /// for, else one made now.
    static std::shared_ptr<const PreparedPixels> forUpload(const Bitmap& bitmap, bool withRgb565);
    /// RGBA to RGB565, dithered with a 4 x 4 Bayer pattern: each channel goes to the upper of the two
    /// levels around it at a share of the pixels that matches where it lies between them, so that a gentle
    /// gradient (a picture's soft background) shows no contour where it crosses a level.
    static std::vector<std::uint16_t> toRgb565(const Bitmap& bitmap);
};

} // namespace kite
