#include "platform/sdl/DamageRegion.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace kite {

namespace {

bool overlapsOrTouches(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

SDL_Rect DamageRegion::outward(const SDL_FRect& r) {
    const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w)), y1 = static_cast<int>(std::ceil(r.y + r.h));
    return {x0, y0, x1 - x0, y1 - y0};
}

void DamageRegion::add(std::vector<SDL_Rect>& rects, const SDL_FRect& r, const SDL_Rect& area) {
    if (!(r.w >= 0 && r.h >= 0) || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) ||
        !std::isfinite(r.h))
        return;
    // Far outside the window is outside `area`; clamp before converting to int.
    const float lo = -1e7f, hi = 1e7f;
    SDL_FRect f{std::clamp(r.x, lo, hi), std::clamp(r.y, lo, hi), 0, 0};
    f.w = std::clamp(r.x + r.w, lo, hi) - f.x;
    f.h = std::clamp(r.y + r.h, lo, hi) - f.y;
    SDL_Rect whole = outward(f), clipped;
    if (!SDL_IntersectRect(&whole, &area, &clipped)) return;
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = rects.begin(); it != rects.end(); ++it)
            if (overlapsOrTouches(*it, clipped)) {
                clipped = unite(*it, clipped);
                rects.erase(it);
                merged = true;
                break;
            }
    }
    rects.push_back(clipped);
}

std::vector<bool> DamageRegion::hiddenIn(const std::vector<DrawList::QuadKey>& quads, const SDL_Rect& rect,
                                         bool& covered) {
    constexpr std::size_t MAX_COVERS = 16; // opaque rects kept to test against; the largest are kept
    const float rx0 = static_cast<float>(rect.x), ry0 = static_cast<float>(rect.y);
    const float rx1 = rx0 + static_cast<float>(rect.w), ry1 = ry0 + static_cast<float>(rect.h);
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> covers; // opaque quads drawn later, inside the rect
    std::vector<bool> hidden(quads.size(), false);
    covered = false;
    for (std::size_t i = quads.size(); i-- > 0;) {
        const SDL_FRect& b = quads[i].bounds;
        if (covered || b.x >= rx1 || b.y >= ry1 || b.x + b.w <= rx0 || b.y + b.h <= ry0) {
            hidden[i] = true;
            continue;
        }
        // Its pixels in the rect, a pixel wider on each side.
        const Box mine{std::max(rx0, b.x - 1), std::max(ry0, b.y - 1), std::min(rx1, b.x + b.w + 1),
                       std::min(ry1, b.y + b.h + 1)};
        hidden[i] = std::any_of(covers.begin(), covers.end(), [&mine](const Box& c) {
            return c.x0 <= mine.x0 && c.y0 <= mine.y0 && c.x1 >= mine.x1 && c.y1 >= mine.y1;
        });
        if (hidden[i] || !quads[i].opaque) continue;
        if (b.x <= rx0 && b.y <= ry0 && b.x + b.w >= rx1 && b.y + b.h >= ry1) covered = true;
        covers.push_back(
            {std::max(rx0, b.x), std::max(ry0, b.y), std::min(rx1, b.x + b.w), std::min(ry1, b.y + b.h)});
        if (covers.size() > MAX_COVERS) {
            auto area = [](const Box& c) { return (c.x1 - c.x0) * (c.y1 - c.y0); };
            covers.erase(std::min_element(covers.begin(), covers.end(),
                                          [&area](const Box& a, const Box& c) { return area(a) < area(c); }));
        }
    }
    return hidden;
}

std::vector<SDL_Rect> DamageRegion::between(const std::vector<DrawList::QuadKey>& before,
                                            const std::vector<DrawList::QuadKey>& after,
                                            const SDL_Rect& area) {
    std::unordered_map<std::uint64_t, std::deque<std::size_t>> earlier;
    for (std::size_t i = 0; i < before.size(); ++i)
        earlier[before[i].hash].push_back(i);
    std::vector<bool> kept(before.size(), false);
    std::vector<SDL_Rect> rects;
    std::size_t last = 0;
    bool first = true;
    for (const auto& q : after) {
        auto found = earlier.find(q.hash);
        if (found == earlier.end() || found->second.empty()) {
            add(rects, q.bounds, area);
            continue;
        }
        const std::size_t i = found->second.front();
        found->second.pop_front();
        kept[i] = true;
        if (!first && i < last) return {area}; // drawn in another order: what covers what may have changed
        last = i;
        first = false;
    }
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!kept[i]) add(rects, before[i].bounds, area);
    if (rects.size() > MAX_RECTS) {
        SDL_Rect all = rects.front();
        for (const SDL_Rect& r : rects)
            all = unite(all, r);
        rects = {all};
    }
    return rects;
}

} // namespace kite
