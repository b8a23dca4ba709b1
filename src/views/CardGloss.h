#pragma once

#include "platform/display/Bitmap.h"
#include "platform/display/Container.h"
#include "platform/display/Geometry.h"

#include <memory>

namespace velmi {

/// The card's gloss (its overlay, a translucent white over the picture) laid into the picture's own
/// pixels, so that a card draws its picture once instead of the picture and the overlay over it. The
/// gloss is sampled where the renderer samples it (smoothed, half a texel in from neighbours in its atlas)
/// at each texel of the picture as the picture is drawn (stretched to its square), and laid over it as the
/// overlay is drawn ("over", straight alpha): within 1 of 255 of the two drawn one over the other.
///
///     if (auto gloss = CardGloss::of(*overlay, {-340, -447, 654, 654})) {
///         assets->setPictureFilter([gloss](kite::Bitmap& picture) { gloss->apply(picture); });
///         overlay->setAlpha(0); // still takes the picture's taps
///     }
class CardGloss {
public:
    /// The gloss drawn by `overlay` over the picture's square (in the overlay's parent's units, the
    /// overlay at its origin unturned), when it can be laid in: the overlay draws one image, on the axes,
    /// white and not faded, inside the square, and that image's texels can be read (held or read back from
    /// the GPU). Null otherwise: the overlay is then drawn as it is. Loop thread.
    static std::shared_ptr<const CardGloss> of(const kite::Container& overlay, const kite::Rect& picture);

    /// Lays the gloss over `picture`, a bitmap drawn stretched to the square. Safe on any thread.
    void apply(kite::Bitmap& picture) const;

    /// The gloss's texels (straight RGBA, not empty), where they are drawn, in units of the picture's
    /// square (0 to 1 on each axis), and the span of texels drawn over that place (0 to the shade's size,
    /// or half a texel in on a side where the renderer keeps its sampling from an atlas neighbour).
    CardGloss(std::shared_ptr<const kite::Bitmap> shade, kite::Rect place, kite::Rect texels);

private:
    std::shared_ptr<const kite::Bitmap> _shade;
    kite::Rect _place;
    kite::Rect _texels;
};

} // namespace velmi
