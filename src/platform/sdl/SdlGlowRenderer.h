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

/// Makes the halo of a GlowFilter: a bright, wide, soft band around the object's shape that reads from
/// across a room. The shape's coverage is blurred (three box passes, close to a Gaussian of
/// SIGMA_PER_BLUR stage units per unit of the filter's blur), multiplied by the filter's alpha times
/// STRENGTH_PER_ALPHA and clamped, so a strong filter gives an opaque band next to the shape that fades
/// out further away; it is drawn in the filter's colour brought to full brightness.
///
/// The halo is built once per look and kept: per object, for as long as the object draws the same
/// picture (the renderer hands over the content in the object's own space at its pixel scale, so moving,
/// turning or scaling it within one step of SdlTextRenderer::quantizeScale keeps it; parts that move
/// inside an outline that stays keep it until they have come to rest), and for up to
/// KEPT_HALOS objects that were not drawn in the last frame, so that the focus coming back to an object
/// finds its halo ready. On a GPU renderer the whole build runs in target textures with blend modes
/// (nothing is read back, so the frame that shows a key never waits for the GPU); a renderer without
/// custom blend modes (software) blurs on the CPU, where its read-back is a copy in memory.
///
///     DrawList content = ...;                    // the object's quads in its own space, in pixels
///     if (auto h = glow.halo(obj, filter, content, pixelsPerUnit)) list.addQuad(h->texture->sdl(), ...);
///     glow.endFrame();                           // counts the frame for the halos kept
class SdlGlowRenderer {
public:
    /// Stage units of Gaussian blur per unit of the filter's blur.
    static constexpr double SIGMA_PER_BLUR = 20;
    /// The blurred coverage is multiplied by alpha × this: alpha 2 gives an opaque band about 0.7 σ wide.
    static constexpr double STRENGTH_PER_ALPHA = 2;
    /// The halo is computed at this fraction of the filter's resolution (it is soft; smaller is cheaper).
    static constexpr double RESOLUTION_SHARE = 0.3;
    /// Largest side of a halo texture; bigger objects are computed at a lower resolution.
    static constexpr int MAX_SIDE = 1024;
    /// Halos kept for objects not drawn in the last frame.
    static constexpr int KEPT_HALOS = 16;

    struct Halo {
        SdlTexture* texture; ///< white, the halo in its alpha
        SDL_FRect rect;      ///< in the content's space
        SDL_Color tint;      ///< the colour to draw it in, with full alpha
    };

    explicit SdlGlowRenderer(std::shared_ptr<SdlRenderContext> context);
    ~SdlGlowRenderer();

    /// Nothing when the content is empty or the renderer has no target textures.
    std::optional<Halo> halo(const DisplayObject& object, const GlowFilter& glow, const DrawList& content,
                             double pixelsPerUnit);
    void endFrame();
    /// Forgets every halo (their textures lost their pixels).
    void clear();
    /// Forgets the halos kept for objects not drawn in the last frame, and the scratch textures (a
    /// memory-reclaim hint: they are only kept to be quicker when the focus comes back).
    void dropIdle();

    /// One box-blur pass of `radius` over a w × h plane, horizontally then vertically; outside is 0.
    static void boxBlur(std::vector<std::uint8_t>& plane, int w, int h, int radius);
    /// The box radius whose three passes blur like a Gaussian of `sigma` (pixels).
    static int boxRadius(double sigma);
    /// `rgb` with its largest channel raised to 255 (black stays black).
    static std::uint32_t brightened(std::uint32_t rgb);

    int cachedHalos() const { return static_cast<int>(_cache.size()); }
    /// How many halos were computed (not taken from the cache) so far.
    int builds() const { return _builds; }
    /// True when halos are built on the GPU (no read-back).
    bool buildsOnGpu();

private:
    struct Entry {
        std::weak_ptr<const DisplayObject> owner;
        std::uint64_t hash = 0; ///< the look the halo was built for
        std::uint64_t seen = 0; ///< the look drawn last
        SDL_FRect size{};       ///< the content's size when it was built
        std::unique_ptr<SdlTexture> texture;
        SDL_FRect offset{};     ///< the halo's rect relative to the content's top-left corner
        std::uint64_t used = 0; ///< the frame it was last drawn in
    };
    struct Plan; ///< sizes of one build
    bool build(Entry& entry, const GlowFilter& glow, const DrawList& content, const SDL_FRect& bounds,
               double pixelsPerUnit);
    bool buildOnGpu(Entry& entry, const Plan& plan, const DrawList& content);
    bool buildOnCpu(Entry& entry, const Plan& plan, const DrawList& content);
    /// A scratch target texture of at least w × h, grown as needed.
    SDL_Texture* scratch(std::unique_ptr<SdlTexture>& slot, int w, int h);

    std::shared_ptr<SdlRenderContext> _context;
    std::unique_ptr<SdlTexture> _scratchA, _scratchB; ///< target textures, reused and grown
    std::unordered_map<const DisplayObject*, Entry> _cache;
    std::uint64_t _frame = 1;
    int _builds = 0;
    int _gpu = -1; ///< custom blend modes work: 1, not: 0, not tried yet: -1
    bool _reportedNoTargets = false;
};

} // namespace kite
