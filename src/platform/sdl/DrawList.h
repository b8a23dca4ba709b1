#pragma once

#include "platform/display/Geometry.h"

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kite {

/// Textured and coloured quads in window pixels, batched by texture and scale mode so that a run of
/// quads on one texture becomes one SDL_RenderGeometry call. A null texture draws vertex colours only.
///
///     DrawList list;
///     list.addQuad(texture, SDL_ScaleModeLinear, corners);   // top-left, top-right, bottom-right,
///     bottom-left list.submit(renderer);
class DrawList {
public:
    /// `opaque`: the quad is a rectangle in the window (its sides along the axes) whose every pixel it
    /// draws is opaque, so that what was drawn under it does not show.
    void addQuad(SDL_Texture* texture, SDL_ScaleMode scaleMode, const SDL_Vertex (&corners)[4],
                 bool opaque = false);
    /// The same with the part of the quad that is opaque, in window pixels (a rectangle on the axes inside
    /// the quad; empty when none is): what was drawn under that part does not show.
    /// `flat`: every texel it samples has this colour (before the vertex colours multiply it).
    void addQuad(SDL_Texture* texture, SDL_ScaleMode scaleMode, const SDL_Vertex (&corners)[4],
                 const SDL_FRect& cover, std::optional<SDL_Color> flat = std::nullopt);
    void append(const DrawList& other);
    /// Issues the batches in order. Changing a texture's scale mode flushes SDL's queue first, so that
    /// quads queued earlier keep the mode they were added with.
    void submit(SDL_Renderer* renderer) const;
    /// The same without the quads whose index (in drawing order) is set in `hidden`.
    void submit(SDL_Renderer* renderer, const std::vector<bool>& hidden) const;
    /// The same with every quad blended by `mode` (textured and plain alike); the textures keep their
    /// own blend mode afterwards.
    void submit(SDL_Renderer* renderer, SDL_BlendMode mode) const;
    /// A copy with every position mapped through `m` and every vertex's alpha multiplied by `alpha`
    /// (opaque parts stay opaque only where `m` keeps rectangles on the axes and `alpha` is 1).
    DrawList transformed(const Matrix& m, double alpha = 1) const;
    void clear() { _batches.clear(); }
    bool empty() const { return _batches.empty(); }
    int quadCount() const;
    /// Quad `index` (in drawing order) alone; empty when there is none.
    DrawList single(std::size_t index) const;
    /// The four corners of quad `index`, or null.
    const SDL_Vertex* corners(std::size_t index) const;
    /// The texture of quad `index` (null for plain colour, or when there is none).
    SDL_Texture* texture(std::size_t index) const;
    /// Area in pixels that each batch (one SDL_RenderGeometry call) covers inside `clip`: every triangle
    /// clipped to it, overlaps counted as often as they are drawn. What the rasteriser shades for the list.
    std::vector<double> shadedAreas(const SDL_FRect& clip, const std::vector<bool>* hidden = nullptr) const;
    /// Bounding box of every vertex (empty rect for an empty list).
    SDL_FRect bounds() const;
    /// One quad as drawn: a hash of everything that decides its pixels (texture and its contents' stamp,
    /// scale mode, positions, texture coordinates, colours) and its bounds in window pixels.
    struct QuadKey {
        std::uint64_t hash;
        SDL_FRect bounds;
        SDL_FRect cover; ///< its opaque part (the whole bounds for an opaque quad); empty when none
        std::optional<SDL_Color> flat; ///< the one colour of every texel it samples, when known
        bool opaque() const { return cover.w > 0 && cover.h > 0; }
    };
    /// Every quad in drawing order.
    std::vector<QuadKey> quadKeys() const;
    /// Hash of what the list draws relative to (originX, originY): positions to a quarter pixel, texture
    /// coordinates, colours and textures. Equal hashes mean the same picture at another place.
    std::uint64_t shapeHash(float originX, float originY) const;

private:
    struct Batch {
        SDL_Texture* texture;
        SDL_ScaleMode scaleMode;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
        std::vector<SDL_FRect> covers;               // per quad: its opaque part, empty when none
        std::vector<std::optional<SDL_Color>> flats; // per quad
    };
    static void drawBatch(SDL_Renderer* renderer, const Batch& b, const std::vector<int>& indices);
    /// The batch holding quad `index` (in drawing order), with `index` made its place in that batch.
    const Batch* find(std::size_t& index) const;
    std::vector<Batch> _batches;
};

} // namespace kite
