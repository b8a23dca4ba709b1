/*
 * Collects coloured and textured quads into batches, draws them through SDL_RenderGeometry, and
 * measures or hashes them. Quads are added only at the end of the last batch or in a new one after
 * it, so batch order is drawing order. Each quad brings four vertices, six indices, one cover and
 * one flat, and other methods rely on that ratio to get from a quad's index to its data. The index
 * runs on through the batches; find() splits it into a batch and a place in it. The hidden flags
 * and the result of quadKeys() use the same numbering.
 */
#include "platform/sdl/DrawList.h"

#include <algorithm>
#include <cmath>

namespace kite {

namespace {

// Area of the triangle (a, b, c) inside `clip` (Sutherland-Hodgman against the four edges, then the
// shoelace formula).
double clippedArea(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, const SDL_FRect& clip) {
    // Cutting a convex polygon by one edge adds at most one corner, so a triangle has at most 3 +
    // 4 = 7 after the four edges, which fits in 9. The two rows take turns as input and output.
    SDL_FPoint buf[2][9];
    int n = 3;
    buf[0][0] = a;
    buf[0][1] = b;
    buf[0][2] = c;
    // Signed distance inside each edge: x - left, right - x, y - top, bottom - y.
    auto inside = [&clip](const SDL_FPoint& p, int edge) -> double {
        switch (edge) {
        case 0:
            return p.x - clip.x;
        case 1:
            return clip.x + clip.w - p.x;
        case 2:
            return p.y - clip.y;
        default:
            return clip.y + clip.h - p.y;
        }
    };
    int from = 0;
    for (int edge = 0; edge < 4 && n > 0; ++edge) {
        const SDL_FPoint* in = buf[from];
        SDL_FPoint* out = buf[1 - from];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const SDL_FPoint& p = in[i];
            const SDL_FPoint& q = in[(i + 1) % n];
            double dp = inside(p, edge), dq = inside(q, edge);
            if (dp >= 0) out[m++] = p;
            // The edge p-q crosses the clip line, so the crossing point is added. One distance is
            // negative and the other is not, so dp - dq cannot be zero. With clip.x = 0, p.x = -2
            // and q.x = 6, t is -2 / -8 = 0.25 and the new x is 0.
            if ((dp >= 0) != (dq >= 0)) {
                double t = dp / (dp - dq);
                out[m++] = {static_cast<float>(p.x + (q.x - p.x) * t),
                            static_cast<float>(p.y + (q.y - p.y) * t)};
            }
        }
        n = m;
        from = 1 - from;
    }
    // The sum is twice the signed area, its sign depending on the winding; the absolute value
    // below makes both windings count alike. A triangle wholly clipped away has n = 0 and gives 0.
    double twice = 0;
    const SDL_FPoint* poly = buf[from];
    for (int i = 0; i < n; ++i) {
        const SDL_FPoint& p = poly[i];
        const SDL_FPoint& q = poly[(i + 1) % n];
        twice += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return std::abs(twice) / 2;
}

// The bounds of a quad's four corners.
SDL_FRect boundsOf(const SDL_Vertex* corners) {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        x0 = std::min(x0, corners[i].position.x);
        y0 = std::min(y0, corners[i].position.y);
        x1 = std::max(x1, corners[i].position.x);
        y1 = std::max(y1, corners[i].position.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

void DrawList::addQuad(SDL_Texture* texture, SDL_ScaleMode scaleMode, const SDL_Vertex (&corners)[4],
                       bool opaque) {
    addQuad(texture, scaleMode, corners, opaque ? boundsOf(corners) : SDL_FRect{0, 0, 0, 0});
}

void DrawList::addQuad(SDL_Texture* texture, SDL_ScaleMode scaleMode, const SDL_Vertex (&corners)[4],
                       const SDL_FRect& cover, std::optional<SDL_Color> flat) {
    // Only the last batch is looked at. Joining an earlier one would draw this quad before quads
    // added ahead of it, so textures A, B, A make three batches.
    if (_batches.empty() || _batches.back().texture != texture || _batches.back().scaleMode != scaleMode)
        _batches.push_back({texture, scaleMode, {}, {}, {}, {}});
    Batch& b = _batches.back();
    // A cover without area in either direction is stored as all zeros, so that later code can tell
    // an empty one by its width alone, as transformed() does.
    b.covers.push_back(cover.w > 0 && cover.h > 0 ? cover : SDL_FRect{0, 0, 0, 0});
    b.flats.push_back(flat);
    // Taken before the corners are inserted, since it is the index of the first new vertex. The
    // second quad of a batch has base 4 and gets the triangles 4, 5, 6 and 4, 6, 7.
    int base = static_cast<int>(b.vertices.size());
    b.vertices.insert(b.vertices.end(), corners, corners + 4);
    for (int i : {0, 1, 2, 0, 2, 3})
        b.indices.push_back(base + i);
}

void DrawList::append(const DrawList& other) {
    for (const Batch& src : other._batches) {
        // A source batch that continues the last one is merged into it, which saves a draw call;
        // another is copied whole, and its indices stay right because they count from its own
        // first vertex.
        if (_batches.empty() || _batches.back().texture != src.texture ||
            _batches.back().scaleMode != src.scaleMode) {
            _batches.push_back(src);
            continue;
        }
        Batch& b = _batches.back();
        int base = static_cast<int>(b.vertices.size());
        b.covers.insert(b.covers.end(), src.covers.begin(), src.covers.end());
        b.flats.insert(b.flats.end(), src.flats.begin(), src.flats.end());
        b.vertices.insert(b.vertices.end(), src.vertices.begin(), src.vertices.end());
        // The indices counted from the start of the source batch and must move past the vertices
        // already here: with 8 present, source index 5 becomes 13.
        for (int i : src.indices)
            b.indices.push_back(base + i);
    }
}

// One batch's triangles, `indices` of its vertices, with its texture at the batch's scale mode.
void DrawList::drawBatch(SDL_Renderer* renderer, const Batch& b, const std::vector<int>& indices) {
    if (b.texture) {
        SDL_ScaleMode mode;
        // The flush is made only when the mode really changes, because it ends SDL's current run
        // of queued commands. The texture keeps the new mode afterwards.
        if (SDL_GetTextureScaleMode(b.texture, &mode) == 0 && mode != b.scaleMode) {
            SDL_RenderFlush(renderer);
            SDL_SetTextureScaleMode(b.texture, b.scaleMode);
        }
    }
    SDL_RenderGeometry(renderer, b.texture, b.vertices.data(), static_cast<int>(b.vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

void DrawList::submit(SDL_Renderer* renderer) const {
    for (const Batch& b : _batches)
        drawBatch(renderer, b, b.indices);
}

// Leaves the vertices whole and draws with a shortened index list. `quad` runs on across batches
// while `q` restarts in each. With quad 1 of a batch of three hidden, indices 0 to 5 and 12 to 17
// are kept. Quads past the end of `hidden` are drawn.
void DrawList::submit(SDL_Renderer* renderer, const std::vector<bool>& hidden) const {
    std::vector<int> indices;
    std::size_t quad = 0;
    for (const Batch& b : _batches) {
        indices.clear();
        const std::size_t quads = b.vertices.size() / 4;
        for (std::size_t q = 0; q < quads; ++q, ++quad)
            if (quad >= hidden.size() || !hidden[quad])
                indices.insert(indices.end(), b.indices.begin() + static_cast<std::ptrdiff_t>(q * 6),
                               b.indices.begin() + static_cast<std::ptrdiff_t>(q * 6 + 6));
        if (!indices.empty()) drawBatch(renderer, b, indices);
    }
}

void DrawList::submit(SDL_Renderer* renderer, SDL_BlendMode mode) const {
    SDL_BlendMode drawMode;
    SDL_GetRenderDrawBlendMode(renderer, &drawMode);
    // SDL blends untextured geometry by the renderer's draw mode and textured geometry by the
    // texture's mode, so both have to be set, and both are put back.
    SDL_SetRenderDrawBlendMode(renderer, mode);
    for (const Batch& b : _batches) {
        SDL_BlendMode own = SDL_BLENDMODE_BLEND;
        if (b.texture) {
            SDL_GetTextureBlendMode(b.texture, &own);
            SDL_SetTextureBlendMode(b.texture, mode);
        }
        SDL_RenderGeometry(renderer, b.texture, b.vertices.data(), static_cast<int>(b.vertices.size()),
                           b.indices.data(), static_cast<int>(b.indices.size()));
        // The mode is taken when the geometry is queued, so the texture may have its own back at once.
        if (b.texture) SDL_SetTextureBlendMode(b.texture, own);
    }
    SDL_SetRenderDrawBlendMode(renderer, drawMode);
}

DrawList DrawList::transformed(const Matrix& m, double alpha) const {
    DrawList out = *this;
    const bool fade = alpha < 1;
    const bool square = m.b == 0 && m.c == 0; // rectangles stay rectangles along the axes
    for (Batch& b : out._batches) {
        for (SDL_FRect& c : b.covers) {
            // A faded quad lets what is under it show through, and a rectangle that does not stay
            // on the axes can't be held in a cover, so both lose it.
            if (fade || !square || c.w <= 0) {
                c = {0, 0, 0, 0};
                continue;
            }
            // Two opposite corners are enough to map the rectangle. The minimum and the absolute
            // value keep the size positive when the map mirrors: where x is negated, a cover from
            // 10 to 30 becomes x = -30 with width 20.
            const Point p = m.apply({c.x, c.y}), q = m.apply({c.x + c.w, c.y + c.h});
            c = {static_cast<float>(std::min(p.x, q.x)), static_cast<float>(std::min(p.y, q.y)),
                 static_cast<float>(std::abs(q.x - p.x)), static_cast<float>(std::abs(q.y - p.y))};
        }
        for (SDL_Vertex& v : b.vertices) {
            Point p = m.apply({v.position.x, v.position.y});
            v.position.x = static_cast<float>(p.x);
            v.position.y = static_cast<float>(p.y);
            // A negative `alpha` counts as 0, which keeps the product within a byte. A vertex
            // alpha of 255 at 0.5 gives 127.5, rounded to 128.
            if (fade) v.color.a = static_cast<Uint8>(std::lround(v.color.a * std::max(0.0, alpha)));
        }
    }
    return out;
}

int DrawList::quadCount() const {
    int n = 0;
    for (const Batch& b : _batches)
        n += static_cast<int>(b.vertices.size()) / 4;
    return n;
}

// Takes off each batch's quad count until the index falls inside one. With batches of 3 and 5
// quads, index 4 becomes 1 in the second batch. When null is returned, `index` has been reduced
// too and no longer means anything. The pointer leads into `_batches`, so changing the list can
// invalidate it.
const DrawList::Batch* DrawList::find(std::size_t& index) const {
    for (const Batch& b : _batches) {
        const std::size_t quads = b.vertices.size() / 4;
        if (index < quads) return &b;
        index -= quads;
    }
    return nullptr;
}

DrawList DrawList::single(std::size_t index) const {
    DrawList out;
    // find() turns the by-value `index` into the place in the batch, which is what the lines below
    // use. The cover and flat go along, so the copy has the same key as the original.
    if (const Batch* b = find(index)) {
        SDL_Vertex corners[4];
        std::copy_n(b->vertices.begin() + static_cast<std::ptrdiff_t>(index * 4), 4, corners);
        out.addQuad(b->texture, b->scaleMode, corners, b->covers[index], b->flats[index]);
    }
    return out;
}

// The pointer leads into the batch's own vertices; adding quads or clearing the list can leave it
// dangling.
const SDL_Vertex* DrawList::corners(std::size_t index) const {
    const Batch* b = find(index);
    return b ? &b->vertices[index * 4] : nullptr;
}

SDL_Texture* DrawList::texture(std::size_t index) const {
    const Batch* b = find(index);
    return b ? b->texture : nullptr;
}

std::vector<double> DrawList::shadedAreas(const SDL_FRect& clip, const std::vector<bool>* hidden) const {
    std::vector<double> areas;
    areas.reserve(_batches.size());
    std::size_t first = 0; // index of the batch's first quad
    for (const Batch& b : _batches) {
        double area = 0;
        bool drawn = false;
        for (std::size_t i = 0; i + 2 < b.indices.size(); i += 3) {
            // Six indices make a quad, so both of its triangles, at i = 0 and i = 3 for the first,
            // give the same number.
            const std::size_t quad = first + i / 6;
            if (hidden && quad < hidden->size() && (*hidden)[quad]) continue;
            drawn = true;
            area += clippedArea(b.vertices[static_cast<std::size_t>(b.indices[i])].position,
                                b.vertices[static_cast<std::size_t>(b.indices[i + 1])].position,
                                b.vertices[static_cast<std::size_t>(b.indices[i + 2])].position, clip);
        }
        first += b.vertices.size() / 4;
        // submit() with the same flags skips such a batch too, so the results match its draw
        // calls, not the batches. A batch that is drawn but lies outside `clip` still gives an
        // entry of 0.
        if (drawn) areas.push_back(area); // a batch with every quad hidden makes no call
    }
    return areas;
}

SDL_FRect DrawList::bounds() const {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Batch& b : _batches)
        for (const SDL_Vertex& v : b.vertices) {
            x0 = std::min(x0, v.position.x);
            y0 = std::min(y0, v.position.y);
            x1 = std::max(x1, v.position.x);
            y1 = std::max(y1, v.position.y);
        }
    // Still reversed only when there was no vertex to take in.
    if (x0 > x1) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<DrawList::QuadKey> DrawList::quadKeys() const {
    std::vector<QuadKey> keys;
    keys.reserve(static_cast<std::size_t>(quadCount()));
    for (const Batch& b : _batches) {
        // A texture made by SdlTexture carries a stamp that no other texture's contents ever had; others are
        // known by their address.
        const auto stamp = b.texture && SDL_GetTextureUserData(b.texture)
                               ? reinterpret_cast<std::uintptr_t>(SDL_GetTextureUserData(b.texture))
                               : reinterpret_cast<std::uintptr_t>(b.texture);
        // The exact bytes of the floats are hashed, so even a tiny shift changes the input, unlike
        // in shapeHash(), which rounds. The cover and flat are carried in the key but are not part
        // of the hash.
        for (std::size_t q = 0; q + 3 < b.vertices.size(); q += 4) {
            std::uint64_t h = 1469598103934665603ull; // FNV-1a over the quad's bytes
            auto mix = [&h](const void* data, std::size_t n) {
                const auto* p = static_cast<const unsigned char*>(data);
                for (std::size_t i = 0; i < n; ++i) {
                    h ^= p[i];
                    h *= 1099511628211ull;
                }
            };
            mix(&stamp, sizeof stamp);
            mix(&b.scaleMode, sizeof b.scaleMode);
            for (std::size_t i = q; i < q + 4; ++i) {
                const SDL_Vertex& v = b.vertices[i];
                mix(&v.position, sizeof v.position);
                mix(&v.tex_coord, sizeof v.tex_coord);
                mix(&v.color, sizeof v.color);
            }
            keys.push_back({h, boundsOf(&b.vertices[q]), b.covers[q / 4], b.flats[q / 4]});
        }
    }
    return keys;
}

std::uint64_t DrawList::shapeHash(float originX, float originY) const {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    auto mix = [&h](std::uint64_t v) {
        // Feeds the value in byte by byte, lowest first.
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (i * 8)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    for (const Batch& b : _batches) {
        mix(reinterpret_cast<std::uintptr_t>(b.texture));
        mix(static_cast<std::uint64_t>(b.scaleMode));
        for (const SDL_Vertex& v : b.vertices) {
            // Rounded to quarter pixels after the origin is taken off: with origin 10, positions
            // 10.3 and 10.35 give 1.2 and 1.4 and both count as 1. Values left of the origin are
            // negative and wrap to large unsigned numbers, the same way each time.
            mix(static_cast<std::uint64_t>(std::llround((v.position.x - originX) * 4)));
            mix(static_cast<std::uint64_t>(std::llround((v.position.y - originY) * 4)));
            mix(static_cast<std::uint64_t>(std::llround(v.tex_coord.x * 65536)));
            mix(static_cast<std::uint64_t>(std::llround(v.tex_coord.y * 65536)));
            // Packs the colour into one number, red lowest. Alpha is widened before the shift
            // because 255 << 24 does not fit in an int.
            mix(static_cast<std::uint64_t>(v.color.r) | v.color.g << 8 | v.color.b << 16 |
                static_cast<std::uint64_t>(v.color.a) << 24);
        }
    }
    return h;
}

} // namespace kite
