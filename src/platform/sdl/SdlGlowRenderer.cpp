#include "platform/sdl/SdlGlowRenderer.h"

#include "platform/core/Trace.h"
#include "platform/sdl/SdlRenderContext.h"
#include "platform/sdl/SdlTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kite {

SdlGlowRenderer::SdlGlowRenderer(std::shared_ptr<SdlRenderContext> context) : _context(std::move(context)) {}

SdlGlowRenderer::~SdlGlowRenderer() = default;

void SdlGlowRenderer::boxBlur(std::vector<std::uint8_t>& plane, int w, int h, int radius) {
    if (radius <= 0 || w <= 0 || h <= 0) return;
    std::vector<std::uint8_t> tmp(plane.size());
    int window = 2 * radius + 1;
    // sum / window, rounded, as a multiplication (sums stay below 255 * window).
    const int mul = (65536 + window / 2) / window;
    auto average = [mul](int sum) { return static_cast<std::uint8_t>((sum * mul + 32768) >> 16); };
    // Horizontal: plane -> tmp.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = &plane[static_cast<std::size_t>(y) * w];
        std::uint8_t* dst = &tmp[static_cast<std::size_t>(y) * w];
        int sum = 0;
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
    std::uint64_t hash = content.shapeHash(b.x, b.y);
    auto mix = [&hash](double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    };
    mix(glow.color);
    mix(glow.alpha);
    mix(glow.blur);
    mix(glow.resolution);
    mix(pixelsPerUnit);

    Entry& e = _cache[&object];
    if (e.owner.lock().get() != &object) {
        e = Entry();
        e.owner = object.weak_from_this();
    }
    e.used = true;
    bool valid = e.texture && e.texture->belongsTo(_context.get()) && e.hash == hash;
    if (!valid) {
        e.hash = hash;
        e.texture.reset();
        if (!build(e, glow, content, b, pixelsPerUnit)) return std::nullopt;
    }
    return Halo{e.texture.get(), {b.x + e.offset.x, b.y + e.offset.y, e.offset.w, e.offset.h}};
}

bool SdlGlowRenderer::build(Entry& e, const GlowFilter& glow, const DrawList& content, const SDL_FRect& b,
                            double pixelsPerUnit) {
    ++_builds;
    SDL_Renderer* r = _context->renderer();
    double spreadPx = std::max(0.0, glow.blur) * SPREAD_PER_BLUR * pixelsPerUnit;
    double scale = glow.resolution > 0 ? std::min(glow.resolution, 1.0) : 1.0;
    double longest = std::max(b.w, b.h) + 2 * spreadPx;
    if (longest * scale > MAX_SIDE - 4) scale = (MAX_SIDE - 4) / longest;
    int pad = static_cast<int>(std::ceil(spreadPx * scale)) + 2;
    int w = static_cast<int>(std::ceil(b.w * scale)) + 2 * pad;
    int h = static_cast<int>(std::ceil(b.h * scale)) + 2 * pad;

    if (!_scratch || !_scratch->belongsTo(_context.get()) || _scratch->width() < w ||
        _scratch->height() < h) {
        int sw = std::max(w, _scratch ? _scratch->width() : 0),
            sh = std::max(h, _scratch ? _scratch->height() : 0);
        _scratch.reset();
        SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
        if (!t) {
            trace("glow buffer failed:", SDL_GetError());
            return false;
        }
        _scratch = std::make_unique<SdlTexture>(_context, t);
    }

    // The shape, into the scratch target.
    SDL_Texture* previous = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, _scratch->sdl());
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
    SDL_RenderClear(r);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    content.transformed(Matrix{scale, 0, 0, scale, pad - b.x * scale, pad - b.y * scale}).submit(r);
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * h);
    SDL_Rect area{0, 0, w, h};
    int read = SDL_RenderReadPixels(r, &area, SDL_PIXELFORMAT_ARGB8888, argb.data(), w * 4);
    SDL_SetRenderTarget(r, previous);
    if (read != 0) {
        trace("glow read-back failed:", SDL_GetError());
        return false;
    }

    std::vector<std::uint8_t> alpha(argb.size());
    for (std::size_t i = 0; i < argb.size(); ++i)
        alpha[i] = static_cast<std::uint8_t>(argb[i] >> 24);
    int radius = spreadPx > 0 ? std::max(1, static_cast<int>(std::lround(spreadPx * scale / 3))) : 0;
    for (int pass = 0; pass < 3; ++pass)
        boxBlur(alpha, w, h, radius);

    Bitmap halo;
    halo.width = w;
    halo.height = h;
    halo.pixels.resize(argb.size() * 4);
    double strength = std::max(0.0, glow.alpha);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        halo.pixels[i * 4 + 0] = static_cast<std::uint8_t>(glow.color >> 16);
        halo.pixels[i * 4 + 1] = static_cast<std::uint8_t>(glow.color >> 8);
        halo.pixels[i * 4 + 2] = static_cast<std::uint8_t>(glow.color);
        halo.pixels[i * 4 + 3] = static_cast<std::uint8_t>(std::min(255.0, alpha[i] * strength + 0.5));
    }
    e.texture = SdlTexture::fromBitmap(_context, halo);
    if (!e.texture) return false;
    SDL_SetTextureScaleMode(e.texture->sdl(), SDL_ScaleModeLinear);
    e.offset = {static_cast<float>(-pad / scale), static_cast<float>(-pad / scale),
                static_cast<float>(w / scale), static_cast<float>(h / scale)};
    return true;
}

void SdlGlowRenderer::endFrame() {
    for (auto it = _cache.begin(); it != _cache.end();) {
        if (!it->second.used || it->second.owner.expired()) {
            it = _cache.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

} // namespace kite
