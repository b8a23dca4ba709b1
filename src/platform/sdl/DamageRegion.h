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
/// `area`, overlapping ones merged; past MAX_RECTS the two whose union adds the least area are merged,
/// until MAX_RECTS are left.
///
///     auto rects = DamageRegion::between(previous.quadKeys(), list.quadKeys(), viewport);
///     for (const SDL_Rect& r : rects) { /* scissor to r, draw the list */ }
class DamageRegion {
public:
    static constexpr std::size_t MAX_RECTS = 8;

    static std::vector<SDL_Rect> between(const std::vector<DrawList::QuadKey>& before,
                                         const std::vector<DrawList::QuadKey>& after, const SDL_Rect& area);

    /// How to draw the later frame over the earlier one: `redraw` is where every quad is drawn again (where
    /// a quad went, changed, or came in under a quad that stays); `over` is where only quads laid on top of
    /// everything that stays (the quads from `from` on, all new) are drawn, over the kept pixels, which
    /// already show what lies under them there. The two never overlap.
    struct Plan {
        std::vector<SDL_Rect> redraw;
        std::vector<SDL_Rect> over;
        std::size_t from = 0;
    };
    static Plan plan(const std::vector<DrawList::QuadKey>& before,
                     const std::vector<DrawList::QuadKey>& after, const SDL_Rect& area);
    /// `rect` cut along the opaque parts of the quads from `first` on, so that each piece lies wholly
    /// inside or outside of the largest ones: inside, hiddenIn() leaves out every quad under the cover.
    /// Pieces smaller than MIN_SPLIT pixels are not cut again; at most MAX_PIECES come out.
    static std::vector<SDL_Rect> splitByCovers(const std::vector<DrawList::QuadKey>& quads, std::size_t first,
                                               const SDL_Rect& rect);
    static constexpr int MIN_SPLIT = 32 * 32;
    static constexpr std::size_t MAX_PIECES = 48;
    /// Merges the two rects whose union adds the least area, until at most MAX_RECTS are left.
    static void limit(std::vector<SDL_Rect>& rects);
    /// Adds `r` (clipped to `area`) to `rects`, merged with every rect it overlaps or touches.
    static void add(std::vector<SDL_Rect>& rects, const SDL_FRect& r, const SDL_Rect& area);
    /// Which quads (in drawing order) cannot show inside `rect`: those outside it, and those that an
    /// opaque quad drawn after them covers there (with a pixel to spare, so that no pixel on a shared edge
    /// is lost), and every quad before `first`. `covered` tells whether one opaque part covers the whole
    /// rect, so that nothing under the stage shows there.
    static std::vector<bool> hiddenIn(const std::vector<DrawList::QuadKey>& quads, const SDL_Rect& rect,
                                      bool& covered, std::size_t first = 0);
    /// The whole pixels inside `r`.
    static SDL_Rect inward(const SDL_FRect& r);
    /// Whole pixels covering `r`.
    static SDL_Rect outward(const SDL_FRect& r);
};

} // namespace kite
