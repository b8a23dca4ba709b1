#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/display/Filter.h"
#include "platform/sdl/DrawList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kite {

class SdlRenderContext;
class SdlTexture;

/// Makes the halo of a GlowFilter: the object's drawing is rendered into a small target texture at the
/// filter's resolution, its alpha is read back and blurred on the CPU (three box passes, close to a
/// Gaussian), multiplied by the filter's alpha (clamped to 1) and tinted with its colour. The halo is
/// cached per object while the object draws the same picture: the renderer hands over the content in
/// the object's own space (at its pixel scale), so moving, turning or scaling the object within one
/// step of SdlTextRenderer::quantizeScale keeps the cache.
///
/// `blur` is in stage units of halo reach: blur 1 reaches SPREAD_PER_BLUR stage units beyond the shape.
///
///     DrawList content = ...;                    // the object's quads in its own space, in pixels
///     if (auto h = glow.halo(obj, filter, content, pixelsPerUnit)) list.addQuad(h->texture->sdl(), ...);
///     glow.endFrame();                           // forget objects that were not drawn
class SdlGlowRenderer {
public:
    static constexpr double SPREAD_PER_BLUR = 32;
    /// Largest side of the offscreen buffer; bigger objects are computed at a lower resolution.
    static constexpr int MAX_SIDE = 1024;

    struct Halo {
        SdlTexture* texture;
        SDL_FRect rect; ///< in the content's space
    };

    explicit SdlGlowRenderer(std::shared_ptr<SdlRenderContext> context);
    ~SdlGlowRenderer();

    /// Nothing when the content is empty or the renderer has no target textures.
    std::optional<Halo> halo(const DisplayObject& object, const GlowFilter& glow, const DrawList& content,
                             double pixelsPerUnit);
    void endFrame();

    /// One box-blur pass of `radius` over a w × h plane, horizontally then vertically; outside is 0.
    static void boxBlur(std::vector<std::uint8_t>& plane, int w, int h, int radius);

    int cachedHalos() const { return static_cast<int>(_cache.size()); }
    /// How many halos were computed (not taken from the cache) so far.
    int builds() const { return _builds; }

private:
    struct Entry {
        std::weak_ptr<const DisplayObject> owner;
        std::uint64_t hash = 0;
        std::unique_ptr<SdlTexture> texture;
        SDL_FRect offset{}; ///< the halo's rect relative to the content's top-left corner
        bool used = false;
    };
    bool build(Entry& entry, const GlowFilter& glow, const DrawList& content, const SDL_FRect& bounds,
               double pixelsPerUnit);

    std::shared_ptr<SdlRenderContext> _context;
    std::unique_ptr<SdlTexture> _scratch; ///< target texture, reused and grown
    std::unordered_map<const DisplayObject*, Entry> _cache;
    int _builds = 0;
    bool _reportedNoTargets = false;
};

} // namespace kite
