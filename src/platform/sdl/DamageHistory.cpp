/*
 * Remembers which rects recent frames changed, so that a frame can be drawn into a back buffer
 * several presents old. drawn() gathers changes in _unpresented, presented() moves them to the
 * front of _frames, and planFor() adds what since() collects from both to the new frame's own
 * plan.
 */
#include "platform/sdl/DamageHistory.h"

namespace kite {

namespace {

void addAll(std::vector<SDL_Rect>& into, const std::vector<SDL_Rect>& rects, const SDL_Rect& area) {
    for (const SDL_Rect& r : rects)
        DamageRegion::add(into,
                          SDL_FRect{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                                    static_cast<float>(r.h)},
                          area);
}

} // namespace

std::optional<std::vector<SDL_Rect>> DamageHistory::since(int age, const SDL_Rect& area) const {
    if (age == 1) return std::vector<SDL_Rect>{};
    // Age 3 reads _frames[0] and _frames[1], so at least two presented frames must be known.
    if (age <= 0 || age > MAX_AGE || static_cast<std::size_t>(age - 1) > _frames.size()) return std::nullopt;
    std::vector<SDL_Rect> rects;
    addAll(rects, _unpresented, area);
    for (int i = 0; i < age - 1; ++i)
        addAll(rects, _frames[static_cast<std::size_t>(i)], area);
    DamageRegion::limit(rects);
    return rects;
}

DamageRegion::Plan DamageHistory::planFor(const DamageRegion::Plan& plan, int age,
                                          const SDL_Rect& whole) const {
    if (age == 1) return plan;
    const auto older = since(age, whole);
    if (!older) return DamageRegion::Plan{{whole}, {}, 0};
    DamageRegion::Plan all;
    addAll(all.redraw, plan.redraw, whole);
    // The plan's over rects become plain redraws here, since the pixels beneath them are stale
    // too.
    addAll(all.redraw, plan.over, whole);
    addAll(all.redraw, *older, whole);
    DamageRegion::limit(all.redraw);
    return all;
}

void DamageHistory::drawn(const DamageRegion::Plan& diff, const SDL_Rect& area) {
    addAll(_unpresented, diff.redraw, area);
    addAll(_unpresented, diff.over, area);
    DamageRegion::limit(_unpresented);
}

void DamageHistory::presented() {
    _frames.push_front(std::move(_unpresented));
    _unpresented.clear();
    // The oldest usable age, 6, reads five frames, so a sixth would never be used.
    while (_frames.size() > static_cast<std::size_t>(MAX_AGE - 1))
        _frames.pop_back();
}

void DamageHistory::clear() {
    _frames.clear();
    _unpresented.clear();
}

} // namespace kite
