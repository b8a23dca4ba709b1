/*
 * Makes the blurred halo behind a glowing display object and keeps it for reuse. halo() hashes the
 * content's shape and the filter's settings, and on a change build() sizes a small texture, draws
 * the content's coverage into it and blurs the alpha with three box passes, on the GPU where
 * custom blend modes work and on the CPU otherwise. The texture stays white and the colour is
 * returned as a tint, so a new colour needs no new blur. endFrame() has to close each frame,
 * because the counter it advances decides which halos are idle.
 */
#include "platform/sdl/SdlGlowRenderer.h"

#include "platform/core/Trace.h"
#include "platform/sdl/SdlRenderContext.h"
#include "platform/sdl/SdlTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace kite {

namespace {

/// The shape's coverage into the target's alpha ("over"); the colour stays the clear colour (white).
SDL_BlendMode coverageMode() {
    // Two layers of alpha 0.5 give 0.5 + 0.5 * (1 - 0.5) = 0.75, so overlapping parts do not
    // exceed full coverage.
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                      SDL_BLENDOPERATION_ADD);
}

/// Alpha added up (clamped at 1 by the target); the colour stays white.
SDL_BlendMode sumMode() {
    // SDL's built-in additive mode leaves the target's alpha untouched, and alpha is what the blur
    // has to add up, hence a composed mode.
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
}

/// Restores the renderer's target, draw colour and draw blend mode when a build ends.
class RenderStateGuard {
public:
    // Reads the state when constructed, so it must exist before the first clearTarget() of a
    // build.
    explicit RenderStateGuard(SDL_Renderer* r) : _r(r), _target(SDL_GetRenderTarget(r)) {
        SDL_GetRenderDrawColor(r, &_color.r, &_color.g, &_color.b, &_color.a);
        SDL_GetRenderDrawBlendMode(r, &_mode);
    }
    ~RenderStateGuard() {
        SDL_SetRenderTarget(_r, _target);
        SDL_SetRenderDrawColor(_r, _color.r, _color.g, _color.b, _color.a);
        SDL_SetRenderDrawBlendMode(_r, _mode);
    }
    RenderStateGuard(const RenderStateGuard&) = delete;
    RenderStateGuard& operator=(const RenderStateGuard&) = delete;

private:
    SDL_Renderer* _r;
    SDL_Texture* _target;
    SDL_Color _color{};
    SDL_BlendMode _mode = SDL_BLENDMODE_BLEND;
};

// Leaves the target bound and the draw blend mode at NONE; the caller draws into it next and needs
// a RenderStateGuard to get the old state back. Transparent white rather than black keeps dark
// fringes out of the halo when it is drawn with linear filtering.
void clearTarget(SDL_Renderer* r, SDL_Texture* target) {
    SDL_SetRenderTarget(r, target);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 255, 255, 255, 0);
    SDL_RenderClear(r);
}

} // namespace

// Worked out once in build() and read by both builders, so the halo has the same size and place
// whichever way it is blurred.
struct SdlGlowRenderer::Plan {
    SDL_FRect bounds; ///< the content's, in its space
    double scale;     ///< halo pixels per content pixel
    int pad;          ///< margin around the content, in halo pixels
    int w, h;         ///< the halo texture's size
    int radius;       ///< of each box pass, in halo pixels
    double strength;  ///< the blurred coverage is multiplied by this
};

SdlGlowRenderer::SdlGlowRenderer(std::shared_ptr<SdlRenderContext> context) : _context(std::move(context)) {}

SdlGlowRenderer::~SdlGlowRenderer() = default;

int SdlGlowRenderer::boxRadius(double sigma) {
    // Three passes of a box of 2r + 1 have the variance r (r + 1).
    if (!(sigma > 0)) return 0;
    // Solves r (r + 1) = sigma squared for r. Sigma 4 gives (sqrt(65) - 1) / 2 = 3.53, rounded to
    // 4. Any positive sigma gives at least 1, so a slight blur does not vanish.
    return std::max(1, static_cast<int>(std::lround((std::sqrt(1 + 4 * sigma * sigma) - 1) / 2)));
}

// Scales the channels so that the strongest reaches 255 while their proportions stay: 0x804000
// becomes 0xff8000. Black has no channel to scale by and is returned as it is, which also avoids a
// division by zero.
std::uint32_t SdlGlowRenderer::brightened(std::uint32_t rgb) {
    const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    const int top = std::max({r, g, b});
    if (top == 0) return rgb & 0xffffff;
    auto lift = [top](int c) { return static_cast<std::uint32_t>(std::lround(c * 255.0 / top)); };
    return lift(r) << 16 | lift(g) << 8 | lift(b);
}

// Pixels beyond the edge count as 0 while the divisor stays the full window, so values fade
// towards the border. The plane therefore needs an empty margin if the blur is to run out inside
// it.
void SdlGlowRenderer::boxBlur(std::vector<std::uint8_t>& plane, int w, int h, int radius) {
    if (radius <= 0 || w <= 0 || h <= 0) return;
    // The passes cannot work in place: the running sum later subtracts source values at positions
    // whose results are already written.
    std::vector<std::uint8_t> tmp(plane.size());
    int window = 2 * radius + 1;
    // sum / window, rounded, as a multiplication (sums stay below 255 * window).
    const int mul = (65536 + window / 2) / window;
    // Fixed-point division with 16 fraction bits. For radius 1 the window is 3 and mul is 21845,
    // so a full sum of 765 comes back as 255.
    auto average = [mul](int sum) { return static_cast<std::uint8_t>((sum * mul + 32768) >> 16); };
    // Horizontal: plane -> tmp.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = &plane[static_cast<std::size_t>(y) * w];
        std::uint8_t* dst = &tmp[static_cast<std::size_t>(y) * w];
        int sum = 0;
        // Holds one value less than the window at x = 0, since the loop below adds the leading one
        // itself. With radius 2 it starts as src[0] + src[1], x = 0 adds src[2], and x = 3 is the
        // first to drop src[0].
        for (int x = 0; x < std::min(radius, w); ++x)
            sum += src[x];
        for (int x = 0; x < w; ++x) {
            if (x + radius < w) sum += src[x + radius];
            if (x - radius - 1 >= 0) sum -= src[x - radius - 1];
            dst[x] = average(sum);
        }
    }
    // Vertical: tmp -> plane, row by row with a running sum per column (cache friendly).
    std::vector<int> column(static_cast<std::size_t>(w), 0);
    auto row = [&](int y) { return &tmp[static_cast<std::size_t>(y) * w]; };
    for (int y = 0; y < std::min(radius, h); ++y) {
        const std::uint8_t* src = row(y);
        for (int x = 0; x < w; ++x)
            column[x] += src[x];
    }
    for (int y = 0; y < h; ++y) {
        if (y + radius < h) {
            const std::uint8_t* add = row(y + radius);
            for (int x = 0; x < w; ++x)
                column[x] += add[x];
        }
        if (y - radius - 1 >= 0) {
            const std::uint8_t* sub = row(y - radius - 1);
            for (int x = 0; x < w; ++x)
                column[x] -= sub[x];
        }
        std::uint8_t* dst = &plane[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < w; ++x)
            dst[x] = average(column[x]);
    }
}

// The returned texture pointer is owned by the cache. It is good until the entry is rebuilt or
// dropped, so it should be drawn before endFrame() and not kept.
std::optional<SdlGlowRenderer::Halo> SdlGlowRenderer::halo(const DisplayObject& object,
                                                           const GlowFilter& glow, const DrawList& content,
                                                           double pixelsPerUnit) {
    SDL_FRect b = content.bounds();
    if (b.w <= 0 || b.h <= 0) return std::nullopt;
    if (!SDL_RenderTargetSupported(_context->renderer())) {
        if (!_reportedNoTargets) trace("glow unavailable: the renderer has no target textures");
        _reportedNoTargets = true;
        return std::nullopt;
    }
    // The position is not mixed in below; the returned rectangle adds b.x and b.y afresh on each
    // call.
    std::uint64_t hash = content.shapeHash(b.x, b.y);
    auto mix = [&hash](double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    };
    // These settings change the pixels of the halo. The colour is left out because it is applied
    // as a tint.
    mix(glow.alpha);
    mix(glow.blur);
    mix(glow.resolution);
    mix(pixelsPerUnit);

    Entry& e = _cache[&object];
    // The key is a bare address, which a new object can get after an old one is destroyed. The
    // weak owner tells them apart, and a mismatch starts an empty entry. Objects must be held by a
    // shared_ptr, or the owner never matches and the halo is built on every call.
    if (e.owner.lock().get() != &object) {
        e = Entry();
        e.owner = object.weak_from_this();
    }
    e.used = _frame;
    const bool built = e.texture && e.texture->belongsTo(_context.get());
    if (!built || hash != e.hash) {
        // Parts moving inside an outline that stays (a picture bouncing in its frame) leave the halo as it
        // is while they move: it is built again once the new look has held for two frames. A new outline
        // (or no halo yet) is built at once.
        const bool sameOutline = built && std::abs(b.w - e.size.w) < 1 && std::abs(b.h - e.size.h) < 1;
        // Compares with the hash of the previous call. After a halo built for look A, the calls B,
        // B return the old halo for the first B and build at the second; with B, C, C the build
        // comes at the second C.
        const bool settled = hash == e.seen;
        e.seen = hash;
        if (!sameOutline || settled) {
            e.hash = hash;
            e.seen = hash;
            e.size = {0, 0, b.w, b.h};
            // Lets go of the old texture before the new one is made. If the build fails the entry
            // has no texture, so the next call tries again even though the hash is already stored.
            e.texture.reset();
            if (!build(e, glow, content, b, pixelsPerUnit)) return std::nullopt;
        }
    } else {
        e.seen = hash;
    }
    const std::uint32_t c = brightened(glow.color);
    SDL_Color tint{static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c), 255};
    return Halo{e.texture.get(), {b.x + e.offset.x, b.y + e.offset.y, e.offset.w, e.offset.h}, tint};
}

bool SdlGlowRenderer::buildsOnGpu() {
    // _gpu is negative until the first call, then 0 or 1. It is set to 0 before probing, so an
    // early return also settles the answer and the probe runs once.
    if (_gpu >= 0) return _gpu == 1;
    _gpu = 0;
    SDL_Renderer* r = _context->renderer();
    if (!r || !SDL_RenderTargetSupported(r)) return false;
    SDL_Texture* probe = scratch(_scratchA, 64, 64);
    SDL_BlendMode drawMode;
    SDL_GetRenderDrawBlendMode(r, &drawMode);
    // SDL reports an unsupported custom mode when it is set, so both modes are tried on a texture,
    // and the coverage mode also as the draw mode, as the GPU build uses them.
    if (probe && SDL_SetTextureBlendMode(probe, sumMode()) == 0 &&
        SDL_SetTextureBlendMode(probe, coverageMode()) == 0 &&
        SDL_SetRenderDrawBlendMode(r, coverageMode()) == 0)
        _gpu = 1;
    SDL_SetRenderDrawBlendMode(r, drawMode);
    trace("glow:", _gpu ? "built on the GPU" : "blurred on the CPU (no custom blend modes)");
    return _gpu == 1;
}

SDL_Texture* SdlGlowRenderer::scratch(std::unique_ptr<SdlTexture>& slot, int w, int h) {
    if (slot && slot->belongsTo(_context.get()) && slot->width() >= w && slot->height() >= h)
        return slot->sdl();
    // Sides only grow while the slot is filled: a 200 x 100 buffer asked for 100 x 300 becomes 200
    // x 300, so halos of differing shapes do not force a new buffer each time. Callers must allow
    // for a texture larger than they asked for, with old contents in it.
    const int sw = std::max(w, slot ? slot->width() : 0), sh = std::max(h, slot ? slot->height() : 0);
    slot.reset();
    SDL_Texture* t =
        SDL_CreateTexture(_context->renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
    if (!t) {
        trace("glow buffer failed:", SDL_GetError());
        return nullptr;
    }
    // The blur passes copy texel to pixel at whole offsets, so no filtering is wanted.
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    slot = std::make_unique<SdlTexture>(_context, t);
    return t;
}

bool SdlGlowRenderer::build(Entry& e, const GlowFilter& glow, const DrawList& content, const SDL_FRect& b,
                            double pixelsPerUnit) {
    ++_builds;
    Plan plan{};
    plan.bounds = b;
    // The blur's spread at full scale. It is multiplied by plan.scale for the radius, so a coarser
    // halo gets a smaller radius and covers about the same distance on screen.
    const double sigmaPx = std::max(0.0, glow.blur) * SIGMA_PER_BLUR * pixelsPerUnit;
    plan.scale = (glow.resolution > 0 ? std::min(glow.resolution, 1.0) : 1.0) * RESOLUTION_SHARE;
    // Allows three sigma of spread on both sides. The 4 taken off MAX_SIDE below is the fixed part
    // of the padding, 2 pixels at each end.
    const double longest = std::max(b.w, b.h) + 6 * sigmaPx;
    if (longest * plan.scale > MAX_SIDE - 4) plan.scale = (MAX_SIDE - 4) / longest;
    plan.radius = boxRadius(sigmaPx * plan.scale);
    plan.pad = 3 * plan.radius + 2; // three passes reach 3 r
    plan.w = static_cast<int>(std::ceil(b.w * plan.scale)) + 2 * plan.pad;
    plan.h = static_cast<int>(std::ceil(b.h * plan.scale)) + 2 * plan.pad;
    plan.strength = std::max(0.0, glow.alpha) * STRENGTH_PER_ALPHA;
    const bool ok = buildsOnGpu() ? buildOnGpu(e, plan, content) : buildOnCpu(e, plan, content);
    if (!ok) return false;
    // Back from halo pixels to content pixels, relative to the content's corner. Content of 100 x
    // 50 at scale 0.5 with radius 4 has pad 14 and a texture of 78 x 53, so the halo lies at (-28,
    // -28) and measures 156 x 106.
    e.offset = {static_cast<float>(-plan.pad / plan.scale), static_cast<float>(-plan.pad / plan.scale),
                static_cast<float>(plan.w / plan.scale), static_cast<float>(plan.h / plan.scale)};
    return true;
}

bool SdlGlowRenderer::buildOnGpu(Entry& e, const Plan& p, const DrawList& content) {
    SDL_Renderer* r = _context->renderer();
    SDL_Texture* a = scratch(_scratchA, p.w, p.h);
    SDL_Texture* b = scratch(_scratchB, p.w, p.h);
    SDL_Texture* out = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, p.w, p.h);
    if (!a || !b || !out) {
        // Nothing owns `out` yet, so it has to be destroyed by hand here; the scratch textures
        // belong to their slots.
        if (out) SDL_DestroyTexture(out);
        trace("glow buffer failed:", SDL_GetError());
        return false;
    }
    // Declared before the guard, so on a failed pass the guard first puts the old target back and
    // the texture goes after that.
    auto result = std::make_unique<SdlTexture>(_context, out);
    SDL_SetTextureBlendMode(out, SDL_BLENDMODE_BLEND);
    RenderStateGuard state(r);

    // The coverage, at the halo's resolution.
    clearTarget(r, a);
    // The matrix scales the content and moves its corner to (pad, pad): at x = bounds.x the two
    // products cancel and pad remains.
    content
        .transformed(
            Matrix{p.scale, 0, 0, p.scale, p.pad - p.bounds.x * p.scale, p.pad - p.bounds.y * p.scale})
        .submit(r, coverageMode());

    // Three box passes, each across then down: every pass adds 2 r + 1 shifted copies of the one before,
    // each weighted 1 / (2 r + 1); the last one also multiplies by the strength (the target clamps).
    const int taps = 2 * p.radius + 1;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    for (int pass = 0; pass < 6; ++pass) {
        // The textures alternate a to b, b to a, and the sixth pass goes from b to out, so a pass
        // never reads the texture it writes.
        SDL_Texture* src = pass % 2 == 0 ? a : b;
        SDL_Texture* dst = pass == 5 ? out : (pass % 2 == 0 ? b : a);
        const bool across = pass % 2 == 0;
        const double weight = pass == 5 ? p.strength / taps : 1.0 / taps;
        // The weight travels as 8-bit vertex alpha: 9 taps give 255 / 9, rounded to 28. The lower
        // limit keeps very wide blurs, beyond 510 taps, from rounding to nothing; the upper one
        // holds when the strength exceeds the number of taps.
        const auto alpha = static_cast<Uint8>(std::clamp(std::lround(weight * 255), 1L, 255L));
        int sw = 0, sh = 0;
        SDL_QueryTexture(src, nullptr, nullptr, &sw, &sh);
        // A scratch texture may be larger than this halo, so just the used part is sampled: 78 of
        // 256 pixels is u = 0.305.
        const float u = static_cast<float>(p.w) / sw, v = static_cast<float>(p.h) / sh;
        vertices.clear();
        indices.clear();
        // One quad for each tap, shifted by k pixels, all sent in a single draw call: radius 4
        // makes 9 quads with 36 vertices and 54 indices.
        for (int k = -p.radius; k <= p.radius; ++k) {
            const float dx = across ? static_cast<float>(k) : 0, dy = across ? 0 : static_cast<float>(k);
            const SDL_Color c{255, 255, 255, alpha};
            const auto base = static_cast<int>(vertices.size());
            const float w = static_cast<float>(p.w), h = static_cast<float>(p.h);
            vertices.push_back({{dx, dy}, c, {0, 0}});
            vertices.push_back({{dx + w, dy}, c, {u, 0}});
            vertices.push_back({{dx + w, dy + h}, c, {u, v}});
            vertices.push_back({{dx, dy + h}, c, {0, v}});
            for (int i : {0, 1, 2, 0, 2, 3})
                indices.push_back(base + i);
        }
        // The copies add to what the target holds, so anything left from an earlier pass would end
        // up in the sum.
        clearTarget(r, dst);
        SDL_SetTextureBlendMode(src, sumMode());
        if (SDL_RenderGeometry(r, src, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                               static_cast<int>(indices.size())) != 0) {
            trace("glow pass failed:", SDL_GetError());
            return false;
        }
    }
    // The halo is usually drawn at another size than its texture, so unlike the scratch buffers it
    // is filtered.
    SDL_SetTextureScaleMode(out, SDL_ScaleModeLinear);
    e.texture = std::move(result);
    return true;
}

// Draws the coverage with the renderer, reads it back, blurs the alpha in memory and uploads a
// white bitmap with that alpha. The read-back makes the CPU wait for the renderer.
bool SdlGlowRenderer::buildOnCpu(Entry& e, const Plan& p, const DrawList& content) {
    SDL_Renderer* r = _context->renderer();
    SDL_Texture* a = scratch(_scratchA, p.w, p.h);
    if (!a) return false;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(p.w) * p.h);
    {
        RenderStateGuard state(r);
        clearTarget(r, a);
        // The standard blend mode accumulates alpha as coverageMode() does. The colours it mixes
        // do not matter, since the alpha alone is used below.
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        content
            .transformed(
                Matrix{p.scale, 0, 0, p.scale, p.pad - p.bounds.x * p.scale, p.pad - p.bounds.y * p.scale})
            .submit(r);
        SDL_Rect area{0, 0, p.w, p.h};
        // Reads from the current render target, so it has to happen before the guard's scope ends.
        if (SDL_RenderReadPixels(r, &area, SDL_PIXELFORMAT_ARGB8888, argb.data(), p.w * 4) != 0) {
            trace("glow read-back failed:", SDL_GetError());
            return false;
        }
    }
    std::vector<std::uint8_t> alpha(argb.size());
    for (std::size_t i = 0; i < argb.size(); ++i)
        alpha[i] = static_cast<std::uint8_t>(argb[i] >> 24);
    for (int pass = 0; pass < 3; ++pass)
        boxBlur(alpha, p.w, p.h, p.radius);

    Bitmap halo;
    halo.width = p.w;
    halo.height = p.h;
    // Fills everything with 255, which makes the pixels white; the loop then replaces the fourth
    // byte, the alpha. With strength 2 an alpha of 100 becomes 200, and 200 is held at 255.
    halo.pixels.assign(argb.size() * 4, 255);
    for (std::size_t i = 0; i < alpha.size(); ++i)
        halo.pixels[i * 4 + 3] = static_cast<std::uint8_t>(std::min(255.0, alpha[i] * p.strength + 0.5));
    e.texture = SdlTexture::fromBitmap(_context, halo);
    if (!e.texture) return false;
    SDL_SetTextureScaleMode(e.texture->sdl(), SDL_ScaleModeLinear);
    return true;
}

// Destroys the cached textures, so pointers from earlier halo() calls are dead afterwards. The
// scratch buffers and the answer of buildsOnGpu() stay.
void SdlGlowRenderer::clear() {
    _cache.clear();
}

void SdlGlowRenderer::dropIdle() {
    // Once endFrame() has advanced the counter, the frame just drawn is _frame - 1. With _frame at
    // 10, halos used in 9 or 10 stay and those last used in 8 go.
    std::erase_if(_cache,
                  [&](const auto& kv) { return kv.second.owner.expired() || kv.second.used + 1 < _frame; });
    // Scratch buffers grow to the largest halo built; the next build makes them again at the size
    // it needs.
    _scratchA.reset();
    _scratchB.reset();
}

void SdlGlowRenderer::endFrame() {
    // Halos of objects that are gone go at once; of the others not drawn in this frame, the most
    // recently drawn KEPT_HALOS stay.
    std::vector<std::pair<std::uint64_t, const DisplayObject*>> idle;
    for (auto it = _cache.begin(); it != _cache.end();) {
        if (it->second.owner.expired()) {
            it = _cache.erase(it);
            continue;
        }
        // Halos drawn in this frame are not candidates, so KEPT_HALOS limits the idle ones and not
        // the total.
        if (it->second.used != _frame) idle.emplace_back(it->second.used, it->first);
        ++it;
    }
    if (static_cast<int>(idle.size()) > KEPT_HALOS) {
        // Pairs compare by frame first, so descending order puts the most recently drawn in front
        // and the tail is what gets erased.
        std::sort(idle.begin(), idle.end(), std::greater<>());
        for (std::size_t i = KEPT_HALOS; i < idle.size(); ++i)
            _cache.erase(idle[i].second);
    }
    // Advanced last, because the comparisons above need the number of the frame that is ending.
    ++_frame;
}

} // namespace kite
