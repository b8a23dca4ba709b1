/*
 * Works out which parts of the window must be drawn again between two lists of quads, and how
 * little has to be drawn there. plan() matches the quads of both lists and turns the unmatched
 * ones into rects through add(), which clips to the area and keeps the list merged. For one such
 * rect, splitByCovers() cuts it along opaque quads and hiddenIn() tells which quads need no
 * drawing in it. The functions share no state; the lists are passed in and out.
 */
#include "platform/sdl/DamageRegion.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace kite {

namespace {

bool overlapsOrTouches(const SDL_Rect& a, const SDL_Rect& b) {
    // The comparisons include equality, so rects that share just an edge or a corner count as
    // well: one ending at x = 10 meets one starting at x = 10.
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Adds `r` to `rects`, merged with every rect it overlaps or touches (and those their union then meets).
void absorb(std::vector<SDL_Rect>& rects, SDL_Rect r) {
    // The search starts over after each merge: the erase invalidates the iterator, and the grown
    // rect may now reach rects already passed. A list built through here alone therefore holds no
    // two rects that overlap or touch.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = rects.begin(); it != rects.end(); ++it)
            if (overlapsOrTouches(*it, r)) {
                r = unite(*it, r);
                rects.erase(it);
                merged = true;
                break;
            }
    }
    rects.push_back(r);
}

// Merges the two rects whose union adds the least area, until at most `most` are left.
void mergeDown(std::vector<SDL_Rect>& rects, std::size_t most) {
    auto area = [](const SDL_Rect& r) { return static_cast<long>(r.w) * r.h; };
    while (rects.size() > most) {
        std::size_t bi = 0, bj = 1;
        // -1 means no pair seen yet. The rects are disjoint, so a real cost is never negative: two
        // 10x10 rects with a gap of 10 between them unite to 30x10, which adds 300 - 200 = 100.
        long least = -1;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const long more = area(unite(rects[i], rects[j])) - area(rects[i]) - area(rects[j]);
                if (least < 0 || more < least) {
                    least = more;
                    bi = i;
                    bj = j;
                }
            }
        SDL_Rect u = unite(rects[bi], rects[bj]);
        // bj is greater than bi, so erasing it first leaves bi's position valid.
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bi));
        absorb(rects, u); // the union may now overlap others
    }
}

// `a` without `b`: up to four rects (the bands above and below `b`, then left and right of it).
void subtract(const SDL_Rect& a, const SDL_Rect& b, std::vector<SDL_Rect>& out) {
    // The bands take the full width of `a` and the side pieces just the height of the overlap, so
    // the pieces don't overlap. Taking {2, 3, 4, 5} from {0, 0, 10, 10} leaves 10x3 above, 10x2
    // below, 2x5 left and 4x5 right. Nothing is added when `b` covers `a`.
    SDL_Rect i;
    if (!SDL_IntersectRect(&a, &b, &i)) {
        out.push_back(a);
        return;
    }
    if (i.y > a.y) out.push_back({a.x, a.y, a.w, i.y - a.y});
    if (i.y + i.h < a.y + a.h) out.push_back({a.x, i.y + i.h, a.w, a.y + a.h - i.y - i.h});
    if (i.x > a.x) out.push_back({a.x, i.y, i.x - a.x, i.h});
    if (i.x + i.w < a.x + a.w) out.push_back({i.x + i.w, i.y, a.x + a.w - i.x - i.w, i.h});
}

} // namespace

SDL_Rect DamageRegion::inward(const SDL_FRect& r) {
    // Keeps just the pixels lying wholly inside: x = 0.5 with w = 2 spans 0.5 to 2.5 and gives
    // pixel 1 alone. The width is held at 0 when no whole pixel fits.
    const int x0 = static_cast<int>(std::ceil(r.x)), y0 = static_cast<int>(std::ceil(r.y));
    const int x1 = static_cast<int>(std::floor(r.x + r.w)), y1 = static_cast<int>(std::floor(r.y + r.h));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

SDL_Rect DamageRegion::outward(const SDL_FRect& r) {
    // Takes in each pixel touched even in part: 0.5 to 2.5 gives pixels 0 to 2.
    const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w)), y1 = static_cast<int>(std::ceil(r.y + r.h));
    return {x0, y0, x1 - x0, y1 - y0};
}

void DamageRegion::limit(std::vector<SDL_Rect>& rects) {
    mergeDown(rects, MAX_RECTS);
}

void DamageRegion::add(std::vector<SDL_Rect>& rects, const SDL_FRect& r, const SDL_Rect& area) {
    // Written as a negated >= so that a NaN size is refused along with a negative one.
    if (!(r.w >= 0 && r.h >= 0) || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) ||
        !std::isfinite(r.h))
        return;
    // Far outside the window is outside `area`; clamp before converting to int.
    const float lo = -1e7f, hi = 1e7f;
    SDL_FRect f{std::clamp(r.x, lo, hi), std::clamp(r.y, lo, hi), 0, 0};
    // The far edge is clamped rather than the size, so a rect that starts far to the left and
    // reaches into the window keeps its right edge.
    f.w = std::clamp(r.x + r.w, lo, hi) - f.x;
    f.h = std::clamp(r.y + r.h, lo, hi) - f.y;
    SDL_Rect whole = outward(f), clipped;
    if (!SDL_IntersectRect(&whole, &area, &clipped)) return;
    absorb(rects, clipped);
}

std::vector<bool> DamageRegion::hiddenIn(const std::vector<DrawList::QuadKey>& quads, const SDL_Rect& rect,
                                         bool& covered, std::size_t first) {
    constexpr std::size_t MAX_COVERS = 16; // opaque rects kept to test against; the largest are kept
    const float rx0 = static_cast<float>(rect.x), ry0 = static_cast<float>(rect.y);
    const float rx1 = rx0 + static_cast<float>(rect.w), ry1 = ry0 + static_cast<float>(rect.h);
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> covers; // opaque quads drawn later, inside the rect
    std::vector<bool> hidden(quads.size(), false);
    covered = false;
    // Runs from the quad drawn last back to the first, so `covers` holds just quads that are
    // painted over the current one. Once one of them fills the rect, everything before it is
    // hidden.
    for (std::size_t i = quads.size(); i-- > 0;) {
        const SDL_FRect& b = quads[i].bounds;
        if (covered || i < first || b.x >= rx1 || b.y >= ry1 || b.x + b.w <= rx0 || b.y + b.h <= ry0) {
            hidden[i] = true;
            continue;
        }
        // Its pixels in the rect, a pixel wider on each side.
        const Box mine{std::max(rx0, b.x - 1), std::max(ry0, b.y - 1), std::min(rx1, b.x + b.w + 1),
                       std::min(ry1, b.y + b.h + 1)};
        // One cover must contain the whole box. A quad hidden only by two covers together stays
        // visible, which costs a draw but leaves the picture right.
        hidden[i] = std::any_of(covers.begin(), covers.end(), [&mine](const Box& c) {
            return c.x0 <= mine.x0 && c.y0 <= mine.y0 && c.x1 >= mine.x1 && c.y1 >= mine.y1;
        });
        if (hidden[i] || !quads[i].opaque()) continue;
        const SDL_FRect& c = quads[i].cover;
        if (c.x <= rx0 && c.y <= ry0 && c.x + c.w >= rx1 && c.y + c.h >= ry1) covered = true;
        const Box inside{std::max(rx0, c.x), std::max(ry0, c.y), std::min(rx1, c.x + c.w),
                         std::min(ry1, c.y + c.h)};
        if (inside.x1 > inside.x0 && inside.y1 > inside.y0) covers.push_back(inside);
        // Dropping the smallest can only leave a hidden quad drawn, never hide a visible one.
        if (covers.size() > MAX_COVERS) {
            auto area = [](const Box& c) { return (c.x1 - c.x0) * (c.y1 - c.y0); };
            covers.erase(std::min_element(covers.begin(), covers.end(),
                                          [&area](const Box& a, const Box& c) { return area(a) < area(c); }));
        }
    }
    return hidden;
}

std::vector<SDL_Rect> DamageRegion::splitByCovers(const std::vector<DrawList::QuadKey>& quads,
                                                  std::size_t first, const SDL_Rect& rect) {
    std::vector<SDL_Rect> done, todo{rect};
    while (!todo.empty()) {
        const SDL_Rect r = todo.back();
        todo.pop_back();
        if (r.w <= 0 || r.h <= 0) continue;
        // The largest opaque part that covers some of the rect but not all of it.
        SDL_Rect best{0, 0, 0, 0};
        long bestArea = 0;
        if (static_cast<long>(r.w) * r.h >= MIN_SPLIT && done.size() + todo.size() + 5 <= MAX_PIECES)
            for (std::size_t i = first; i < quads.size(); ++i) {
                if (!quads[i].opaque()) continue;
                const SDL_Rect c = inward(quads[i].cover);
                SDL_Rect in;
                // A cover that fills `r` is skipped because cutting by it would give `r` back
                // unchanged, and the loop would not end.
                if (!SDL_IntersectRect(&r, &c, &in) || SDL_RectEquals(&in, &r)) continue;
                const long area = static_cast<long>(in.w) * in.h;
                if (area > bestArea) {
                    bestArea = area;
                    best = in;
                }
            }
        // Not worth a cut for a sliver: each piece is drawn with calls of its own.
        if (bestArea < MIN_SPLIT) {
            done.push_back(r);
            continue;
        }
        // The covered piece may be cut again by what lies on top there.
        subtract(r, best, todo);
        todo.push_back(best);
    }
    return done;
}

DamageRegion::Plan DamageRegion::plan(const std::vector<DrawList::QuadKey>& before,
                                      const std::vector<DrawList::QuadKey>& after, const SDL_Rect& area) {
    // Indices queue up in drawing order under their hash, so equal quads pair off first with
    // first. With three alike before and two after, the third counts as gone.
    std::unordered_map<std::uint64_t, std::deque<std::size_t>> earlier;
    for (std::size_t i = 0; i < before.size(); ++i)
        earlier[before[i].hash].push_back(i);
    std::vector<bool> kept(before.size(), false), matched(after.size(), false);
    std::size_t last = 0;
    bool first = true;
    Plan plan;
    for (std::size_t j = 0; j < after.size(); ++j) {
        auto found = earlier.find(after[j].hash);
        if (found == earlier.end() || found->second.empty()) continue;
        const std::size_t i = found->second.front();
        found->second.pop_front();
        kept[i] = true;
        matched[j] = true;
        // Drawn in another order: what covers what may have changed.
        if (!first && i < last) return {{area}, {}, 0};
        last = i;
        first = false;
        // Ends up one past the last matched quad; those from there on are new and lie on top of
        // all that was kept. For A B C before and A X C Y after, `from` is 3: X and the vanished B
        // go to `redraw`, Y to `over`.
        plan.from = j + 1;
    }
    std::vector<SDL_Rect> over;
    for (std::size_t j = 0; j < after.size(); ++j)
        if (!matched[j]) add(j < plan.from ? plan.redraw : over, after[j].bounds, area);
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!kept[i]) add(plan.redraw, before[i].bounds, area);
    mergeDown(plan.redraw, MAX_RECTS);
    mergeDown(over, MAX_RECTS);
    // Where something is drawn again anyway, the quads on top are drawn with it.
    for (const SDL_Rect& o : over) {
        // Cuts the redraw rects out of each `over` rect, so that the two lists share no pixel and
        // a translucent quad is not blended twice in one place.
        std::vector<SDL_Rect> pieces{o};
        for (const SDL_Rect& r : plan.redraw) {
            std::vector<SDL_Rect> rest;
            for (const SDL_Rect& p : pieces)
                subtract(p, r, rest);
            pieces = std::move(rest);
        }
        plan.over.insert(plan.over.end(), pieces.begin(), pieces.end());
    }
    return plan;
}

std::vector<SDL_Rect> DamageRegion::between(const std::vector<DrawList::QuadKey>& before,
                                            const std::vector<DrawList::QuadKey>& after,
                                            const SDL_Rect& area) {
    const Plan p = plan(before, after, area);
    std::vector<SDL_Rect> rects;
    // Passing both lists through add() again joins redraw and over rects that touch, which plan()
    // keeps apart.
    for (const auto* part : {&p.redraw, &p.over})
        for (const SDL_Rect& r : *part)
            add(rects,
                SDL_FRect{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                          static_cast<float>(r.h)},
                area);
    mergeDown(rects, MAX_RECTS);
    return rects;
}

} // namespace kite
