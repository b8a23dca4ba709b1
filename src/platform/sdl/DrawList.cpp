/*
 * Gathers quads into batches in drawing order and hands them to SDL as geometry. addQuad and
 * append both extend the last batch when its texture and scale mode match, and otherwise start a
 * new one. A batch holds whole quads, four vertices and six indices each, with indices counted
 * from the batch's own first vertex; quadCount and shapeHash rely on that layout.
 */
#include "platform/sdl/DrawList.h"

#include <algorithm>
#include <cmath>

namespace kite {

// Only the last batch is compared, since joining an earlier one would change what is drawn over
// what: quads on textures A, B, A make three batches.
void DrawList::addQuad(SDL_Texture* texture, SDL_ScaleMode scaleMode, const SDL_Vertex (&corners)[4]) {
    if (_batches.empty() || _batches.back().texture != texture || _batches.back().scaleMode != scaleMode)
        _batches.push_back({texture, scaleMode, {}, {}});
    Batch& b = _batches.back();
    // The second quad of a batch has base 4 and gets the triangles 4 5 6 and 4 6 7.
    int base = static_cast<int>(b.vertices.size());
    b.vertices.insert(b.vertices.end(), corners, corners + 4);
    for (int i : {0, 1, 2, 0, 2, 3})
        b.indices.push_back(base + i);
}

void DrawList::append(const DrawList& other) {
    for (const Batch& src : other._batches) {
        if (_batches.empty() || _batches.back().texture != src.texture ||
            _batches.back().scaleMode != src.scaleMode) {
            // A new batch can take the indices as they are, because they already start from 0;
            // joined to an existing batch they must be shifted by its vertex count.
            _batches.push_back(src);
            continue;
        }
        Batch& b = _batches.back();
        int base = static_cast<int>(b.vertices.size());
        b.vertices.insert(b.vertices.end(), src.vertices.begin(), src.vertices.end());
        for (int i : src.indices)
            b.indices.push_back(base + i);
    }
}

void DrawList::submit(SDL_Renderer* renderer) const {
    for (const Batch& b : _batches) {
        if (b.texture) {
            SDL_ScaleMode mode;
            if (SDL_GetTextureScaleMode(b.texture, &mode) == 0 && mode != b.scaleMode) {
                SDL_RenderFlush(renderer);
                SDL_SetTextureScaleMode(b.texture, b.scaleMode);
            }
        }
        SDL_RenderGeometry(renderer, b.texture, b.vertices.data(), static_cast<int>(b.vertices.size()),
                           b.indices.data(), static_cast<int>(b.indices.size()));
    }
}

void DrawList::submit(SDL_Renderer* renderer, SDL_BlendMode mode) const {
    SDL_BlendMode drawMode;
    SDL_GetRenderDrawBlendMode(renderer, &drawMode);
    // Batches without a texture are blended by the renderer's draw mode, so it is changed as well
    // and put back after the loop.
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
    for (Batch& b : out._batches)
        for (SDL_Vertex& v : b.vertices) {
            Point p = m.apply({v.position.x, v.position.y});
            v.position.x = static_cast<float>(p.x);
            v.position.y = static_cast<float>(p.y);
            // With alpha 0.5 a vertex alpha of 255 becomes 128 (127.5 rounded). A negative factor
            // counts as 0, so the result stays within a Uint8.
            if (fade) v.color.a = static_cast<Uint8>(std::lround(v.color.a * std::max(0.0, alpha)));
        }
    return out;
}

int DrawList::quadCount() const {
    int n = 0;
    for (const Batch& b : _batches)
        n += static_cast<int>(b.vertices.size()) / 4;
    return n;
}

SDL_FRect DrawList::bounds() const {
    // The box starts inside out, so the first vertex sets all four edges; without a vertex it
    // stays so and gives the empty rect.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Batch& b : _batches)
        for (const SDL_Vertex& v : b.vertices) {
            x0 = std::min(x0, v.position.x);
            y0 = std::min(y0, v.position.y);
            x1 = std::max(x1, v.position.x);
            y1 = std::max(y1, v.position.y);
        }
    if (x0 > x1) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Indices are left out because the vertex order determines them. Textures count by address, so
// hashes can be compared only within one run.
std::uint64_t DrawList::shapeHash(float originX, float originY) const {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    auto mix = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (i * 8)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    for (const Batch& b : _batches) {
        mix(reinterpret_cast<std::uintptr_t>(b.texture));
        mix(static_cast<std::uint64_t>(b.scaleMode));
        for (const SDL_Vertex& v : b.vertices) {
            // An offset of 10.1 gives 40.4 and counts as 40, the same as 10.0.
            mix(static_cast<std::uint64_t>(std::llround((v.position.x - originX) * 4)));
            mix(static_cast<std::uint64_t>(std::llround((v.position.y - originY) * 4)));
            mix(static_cast<std::uint64_t>(std::llround(v.tex_coord.x * 65536)));
            mix(static_cast<std::uint64_t>(std::llround(v.tex_coord.y * 65536)));
            mix(static_cast<std::uint64_t>(v.color.r) | v.color.g << 8 | v.color.b << 16 |
                static_cast<std::uint64_t>(v.color.a) << 24);
        }
    }
    return h;
}

} // namespace kite
