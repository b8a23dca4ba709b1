#pragma once

#include "platform/sdl/DrawList.h"

#include <SDL.h>

#include <vector>

namespace kite {

/// The part of the window that a frame must draw again when the frame before it is kept: where the two
/// frames' quads differ. A quad that only the earlier frame drew, or only the later one, damages its
/// bounds (so an object that moves damages where it was and where it is, and one that changes in place
/// damages exactly its own bounds); quads both frames draw in the same order damage nothing. When the
/// order of the common quads changed, the whole area is damaged. Rects are whole window pixels inside
/// `area`, overlapping ones merged; past MAX_RECTS they become their bounding box.
///
///     auto rects = DamageRegion::between(previous.quadKeys(), list.quadKeys(), viewport);
///     for (const SDL_Rect& r : rects) { /* scissor to r, draw the list */ }
class DamageRegion {
public:
    static constexpr std::size_t MAX_RECTS = 8;

    static std::vector<SDL_Rect> between(const std::vector<DrawList::QuadKey>& before,
                                         const std::vector<DrawList::QuadKey>& after, const SDL_Rect& area);
    /// Adds `r` (clipped to `area`) to `rects`, merged with every rect it overlaps or touches.
    static void add(std::vector<SDL_Rect>& rects, const SDL_FRect& r, const SDL_Rect& area);
    /// Which quads (in drawing order) cannot show inside `rect`: those outside it, and those that an
    /// opaque quad drawn after them covers there (with a pixel to spare, so that no pixel on a shared edge
    /// is lost). `covered` tells whether one opaque quad covers the whole rect, so that nothing under the
    /// stage shows there.
    static std::vector<bool> hiddenIn(const std::vector<DrawList::QuadKey>& quads, const SDL_Rect& rect,
                                      bool& covered);
    /// Whole pixels covering `r`.
    static SDL_Rect outward(const SDL_FRect& r);
};

} // namespace kite
