#pragma once

#include "platform/sdl/DamageRegion.h"

#include <SDL.h>

#include <deque>
#include <optional>
#include <vector>

namespace kite {

/// The window rects each of the last frames presented drew again, newest first, for drawing into a window
/// back buffer that holds an older frame than the last: a buffer `age` frames old (1: the frame presented
/// last, 2: the one before, ...; 0: its pixels are unknown) needs, besides where the new frame differs from
/// the last, everything that changed in the frames presented after its own. Frames drawn but not presented
/// yet (for a read-back, say) count with the next present, so that drawing twice into one buffer stays
/// right.
///
///     const auto diff = DamageRegion::plan(before, after, viewport);
///     const auto plan = history.planFor(diff, age, viewport); // draw this
///     history.drawn(diff, viewport);
///     // ... present ...
///     history.presented();
class DamageHistory {
public:
    /// Frames kept; an older buffer is drawn whole.
    static constexpr int MAX_AGE = 6;

    /// Where the frames after a buffer of `age` changed (the frames presented since, and those drawn since
    /// the last present), merged inside `area`: none for age 1; nothing when they are not known (age 0,
    /// older than the frames kept, or forgotten since).
    std::optional<std::vector<SDL_Rect>> since(int age, const SDL_Rect& area) const;
    /// What a frame must draw into a buffer of `age` where `plan` is what it differs by from the frame
    /// drawn last: the plan itself for a buffer that holds that frame (age 1 with nothing drawn since
    /// the present), else everything in the plan and since() drawn again (the quads laid on top of the
    /// plan lie over pixels such a buffer does not hold), or all of `whole` when since() is not known.
    DamageRegion::Plan planFor(const DamageRegion::Plan& plan, int age, const SDL_Rect& whole) const;
    /// The frame drawn now differs from the one drawn before it within `diff` (its plan before planFor).
    void drawn(const DamageRegion::Plan& diff, const SDL_Rect& area);
    /// The buffer drawn into was presented: what changed since the last present becomes the newest frame's.
    void presented();
    /// Forgets every frame (the window's size changed, its buffers were lost): the next frame of any
    /// age older than 1 is drawn whole.
    void clear();

private:
    std::deque<std::vector<SDL_Rect>> _frames; // newest first, at most MAX_AGE - 1
    std::vector<SDL_Rect> _unpresented;        // changed since the last present, merged
};

} // namespace kite
