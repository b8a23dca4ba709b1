#include "platform/sdl/SdlTexture.h"

#include "platform/core/Trace.h"
#include "platform/display/PreparedPixels.h"
#include "platform/sdl/SdlRenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace kite {

SdlTexture::SdlTexture(const std::shared_ptr<SdlRenderContext>& context, SDL_Texture* texture)
    : SdlTexture(context, texture, 0, 0) {}

SdlTexture::SdlTexture(const std::shared_ptr<SdlRenderContext>& context, SDL_Texture* texture, int width,
                       int height)
    : _context(context), _owner(context.get()), _texture(texture), _width(width), _height(height) {
    if (!context || !texture) throw std::invalid_argument("SdlTexture needs a context and a texture");
    if (width <= 0 || height <= 0) SDL_QueryTexture(texture, nullptr, nullptr, &_width, &_height);
    context->_live.insert(this);
    // A stamp no texture had before, so that a frame drawing a new texture at a freed one's address is
    // still seen as changed (DrawList::quadKeys).
    static std::uintptr_t stamps = 0;
    SDL_SetTextureUserData(texture, reinterpret_cast<void*>(++stamps));
}

SdlTexture::~SdlTexture() {
    // With the context gone, neither its live set nor the SDL handle may be touched.
    if (auto context = _context.lock()) {
        context->_live.erase(this);
        release();
    }
}

// Clearing the pointer makes a second call harmless and turns belongsTo() false.
void SdlTexture::release() {
    if (_texture) SDL_DestroyTexture(_texture);
    _texture = nullptr;
}

bool SdlTexture::belongsTo(const SdlRenderContext* context) const {
    // The expiry check matters because a new context could be allocated at the address of a dead
    // one.
    return _texture && _owner == context && !_context.expired();
}

namespace {

#ifdef _WIN32
#define KITE_GL_CALL __stdcall
#else
#define KITE_GL_CALL
#endif

// The GL calls that redefine a texture's storage; SDL's GL renderers take only 32-bit formats.
struct GlUpload {
    using TexImage2D = void(KITE_GL_CALL*)(unsigned, int, int, int, int, int, unsigned, unsigned,
                                           const void*);
    using PixelStorei = void(KITE_GL_CALL*)(unsigned, int);
    using GetError = unsigned(KITE_GL_CALL*)();
    TexImage2D texImage2D = nullptr;
    PixelStorei pixelStorei = nullptr;
    GetError getError = nullptr;
    bool es = false;
};

constexpr unsigned GL_TEXTURE_2D_ = 0x0DE1, GL_RGB_ = 0x1907, GL_RGB565_ = 0x8D62,
                   GL_UNSIGNED_SHORT_5_6_5_ = 0x8363, GL_UNPACK_ALIGNMENT_ = 0x0CF5,
                   GL_UNPACK_ROW_LENGTH_ = 0x0CF2;

// The calls of `context`'s GL library, looked up for each upload (a library loaded for another
// renderer before may be gone); nothing unless it draws with SDL's "opengl" or "opengles2" renderer and
// compacts opaque bitmaps.
std::optional<GlUpload> glUploadFor(const SdlRenderContext& context) {
    const char* name = context.info().name;
    if (!context.compactOpaque() || !name) return std::nullopt;
    GlUpload gl;
    gl.es = std::strcmp(name, "opengles2") == 0;
    if (!gl.es && std::strcmp(name, "opengl") != 0) return std::nullopt;
    gl.texImage2D = reinterpret_cast<GlUpload::TexImage2D>(SDL_GL_GetProcAddress("glTexImage2D"));
    gl.pixelStorei = reinterpret_cast<GlUpload::PixelStorei>(SDL_GL_GetProcAddress("glPixelStorei"));
    gl.getError = reinterpret_cast<GlUpload::GetError>(SDL_GL_GetProcAddress("glGetError"));
    if (!gl.texImage2D || !gl.pixelStorei || !gl.getError) return std::nullopt;
    return gl;
}

// An opaque picture in 16 bits a pixel: SDL makes the texture (XBGR8888: drawn with alpha 1, and
// sampled without swapping red and blue, which SDL's GLES2 shaders do for XRGB) and its storage is then
// given again as RGB565, half of what SDL's own formats take. SDL makes it with one pixel only: the
// storage of the picture's size that SDL would give it first (cleared by the driver, 8 MB for a full
// screen) would be dropped at once. False when GL refuses; the texture then holds nothing useful.
bool uploadRgb565(const GlUpload& gl, SDL_Texture* texture, int width, int height,
                  const std::vector<std::uint16_t>& pixels) {
    float tw = 0, th = 0;
    if (SDL_GL_BindTexture(texture, &tw, &th) != 0) return false;
    bool ok = tw == 1.0f && th == 1.0f; // a plain 2D texture, addressed from 0 to 1
    if (ok) {
        while (gl.getError() != 0) {
        }
        gl.pixelStorei(GL_UNPACK_ALIGNMENT_, 2);
        if (!gl.es) gl.pixelStorei(GL_UNPACK_ROW_LENGTH_, 0);
        gl.texImage2D(GL_TEXTURE_2D_, 0, int(gl.es ? GL_RGB_ : GL_RGB565_), width, height, 0, GL_RGB_,
                      GL_UNSIGNED_SHORT_5_6_5_, pixels.data());
        ok = gl.getError() == 0;
    }
    SDL_GL_UnbindTexture(texture);
    return ok;
}

} // namespace

std::unique_ptr<SdlTexture> SdlTexture::fromBitmap(const std::shared_ptr<SdlRenderContext>& context,
                                                   const Bitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < static_cast<std::size_t>(bitmap.width) * bitmap.height * 4) {
        trace("texture upload refused: bitmap of", bitmap.width, "x", bitmap.height, "has no pixels");
        return nullptr;
    }
    int limit = context->maxTextureSize();
    if (limit > 0 && (bitmap.width > limit || bitmap.height > limit)) {
        trace("texture upload refused:", bitmap.width, "x", bitmap.height, "is larger than the renderer's",
              limit, "x", limit);
        return nullptr;
    }
    // Opaque blocks and 16-bit pixels as worked out ahead on the decoding thread, or now.
    std::optional<GlUpload> gl = glUploadFor(*context);
    const auto prepared = PreparedPixels::forUpload(bitmap, gl.has_value());
    if (!prepared->opaque) gl.reset();
    // RGBA bytes in memory order are SDL_PIXELFORMAT_ABGR8888 on little-endian machines (RGBA32 everywhere).
    auto create = [&context, &bitmap](Uint32 format, int w, int h) -> std::unique_ptr<SdlTexture> {
        SDL_Texture* t = SDL_CreateTexture(context->renderer(), format, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!t) {
            trace("texture upload failed:", SDL_GetError());
            return nullptr;
        }
        return std::make_unique<SdlTexture>(context, t, bitmap.width, bitmap.height);
    };
    std::unique_ptr<SdlTexture> tex;
    if (gl) {
        tex = create(SDL_PIXELFORMAT_XBGR8888, 1, 1);
        if (!tex) return nullptr;
        if (!uploadRgb565(*gl, tex->sdl(), bitmap.width, bitmap.height, prepared->rgb565)) {
            gl.reset(); // not taken: the picture goes up as any other
            tex.reset();
        }
    }
    if (!gl) {
        tex = create(SDL_PIXELFORMAT_RGBA32, bitmap.width, bitmap.height);
        if (!tex) return nullptr;
    }
    SDL_Texture* t = tex->sdl();
    if (!gl && SDL_UpdateTexture(t, nullptr, bitmap.pixels.data(), bitmap.width * 4) != 0) {
        trace("texture upload failed:", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    tex->_opaqueBlocks = prepared->opaqueBlocks;
    tex->_rgb565 = gl.has_value();
    return tex;
}

bool SdlTexture::isOpaque(double x0, double y0, double x1, double y1) const {
    if (_opaqueBlocks.empty() || x1 <= x0 || y1 <= y0) return false;
    const int bw = (_width + OPAQUE_BLOCK - 1) / OPAQUE_BLOCK,
              bh = (_height + OPAQUE_BLOCK - 1) / OPAQUE_BLOCK;
    const int bx0 = std::clamp(static_cast<int>(std::floor(x0)) / OPAQUE_BLOCK, 0, bw - 1);
    const int by0 = std::clamp(static_cast<int>(std::floor(y0)) / OPAQUE_BLOCK, 0, bh - 1);
    const int bx1 = std::clamp((static_cast<int>(std::ceil(x1)) - 1) / OPAQUE_BLOCK, 0, bw - 1);
    const int by1 = std::clamp((static_cast<int>(std::ceil(y1)) - 1) / OPAQUE_BLOCK, 0, bh - 1);
    for (int by = by0; by <= by1; ++by)
        for (int bx = bx0; bx <= bx1; ++bx)
            if (!_opaqueBlocks[static_cast<std::size_t>(by) * bw + bx]) return false;
    return true;
}

SDL_Rect SdlTexture::opaqueInside(int x0, int y0, int x1, int y1) const {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, _width);
    y1 = std::min(y1, _height);
    if (_opaqueBlocks.empty() || x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    const std::array<int, 4> key{x0, y0, x1, y1};
    if (auto found = _opaqueInside.find(key); found != _opaqueInside.end()) return found->second;
    // The largest all-opaque rectangle of the blocks the region touches: row by row, the height of the
    // opaque column above each block, and the widest span under each height (a stack of rising heights).
    const int bw = (_width + OPAQUE_BLOCK - 1) / OPAQUE_BLOCK;
    const int bx0 = x0 / OPAQUE_BLOCK, bx1 = (x1 - 1) / OPAQUE_BLOCK + 1;
    const int by0 = y0 / OPAQUE_BLOCK, by1 = (y1 - 1) / OPAQUE_BLOCK + 1;
    const int cols = bx1 - bx0;
    std::vector<int> height(static_cast<std::size_t>(cols) + 1, 0), stack;
    long bestArea = 0;
    SDL_Rect best{0, 0, 0, 0}; // in blocks
    for (int by = by0; by < by1; ++by) {
        for (int i = 0; i < cols; ++i)
            height[static_cast<std::size_t>(i)] = _opaqueBlocks[static_cast<std::size_t>(by) * bw + bx0 + i]
                                                      ? height[static_cast<std::size_t>(i)] + 1
                                                      : 0;
        stack.clear();
        for (int i = 0; i <= cols; ++i) {
            const int h = height[static_cast<std::size_t>(i)]; // the extra column is 0: it empties the stack
            while (!stack.empty() && height[static_cast<std::size_t>(stack.back())] >= h) {
                const int top = height[static_cast<std::size_t>(stack.back())];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                const long area = static_cast<long>(top) * (i - left);
                if (area > bestArea) {
                    bestArea = area;
                    best = {bx0 + left, by - top + 1, i - left, top};
                }
            }
            stack.push_back(i);
        }
    }
    SDL_Rect inside{0, 0, 0, 0};
    if (bestArea > 0) {
        const int ix0 = std::max(x0, best.x * OPAQUE_BLOCK), iy0 = std::max(y0, best.y * OPAQUE_BLOCK);
        const int ix1 = std::min(x1, (best.x + best.w) * OPAQUE_BLOCK);
        const int iy1 = std::min(y1, (best.y + best.h) * OPAQUE_BLOCK);
        inside = {ix0, iy0, ix1 - ix0, iy1 - iy0};
    }
    _opaqueInside.emplace(key, inside);
    return inside;
}

std::shared_ptr<Bitmap> SdlTexture::readPixels(int x, int y, int width, int height) const {
    auto context = _context.lock();
    if (!context || !_texture || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > _width ||
        y + height > _height)
        return nullptr;
    // Its texels copied as they are into a target of the region's size, and read back.
    std::shared_ptr<Bitmap> out;
    SDL_Renderer* r = context->renderer();
    if (SDL_Texture* target =
            SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height)) {
        SDL_Texture* before = SDL_GetRenderTarget(r);
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_ScaleMode scale = SDL_ScaleModeNearest;
        SDL_GetTextureBlendMode(_texture, &mode);
        SDL_GetTextureScaleMode(_texture, &scale);
        SDL_RenderFlush(r);
        SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(_texture, SDL_ScaleModeNearest);
        auto pixels = std::make_shared<Bitmap>();
        pixels->width = width;
        pixels->height = height;
        pixels->pixels.resize(std::size_t(width) * height * 4);
        // Drawn as geometry with texture coordinates of its own size: SDL may know the texture by another
        // (see fromBitmap).
        const float u0 = static_cast<float>(x) / _width, v0 = static_cast<float>(y) / _height;
        const float u1 = static_cast<float>(x + width) / _width,
                    v1 = static_cast<float>(y + height) / _height;
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const SDL_Color white{255, 255, 255, 255};
        const SDL_Vertex corners[4] = {{{0, 0}, white, {u0, v0}},
                                       {{w, 0}, white, {u1, v0}},
                                       {{w, h}, white, {u1, v1}},
                                       {{0, h}, white, {u0, v1}}};
        const int indices[6] = {0, 1, 2, 0, 2, 3};
        if (SDL_SetRenderTarget(r, target) == 0 &&
            SDL_RenderGeometry(r, _texture, corners, 4, indices, 6) == 0 &&
            SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, pixels->pixels.data(), width * 4) == 0)
            out = std::move(pixels);
        SDL_SetRenderTarget(r, before);
        SDL_SetTextureBlendMode(_texture, mode);
        SDL_SetTextureScaleMode(_texture, scale);
        SDL_DestroyTexture(target);
    }
    return out;
}

std::optional<SDL_Color> SdlTexture::flatColour(const SDL_Rect& region) const {
    if (_context.expired() || !_texture || region.w <= 0 || region.h <= 0 || region.w > FLAT_MAX ||
        region.h > FLAT_MAX || region.x < 0 || region.y < 0 || region.x + region.w > _width ||
        region.y + region.h > _height)
        return std::nullopt;
    const std::array<int, 4> key{region.x, region.y, region.w, region.h};
    if (auto found = _flat.find(key); found != _flat.end()) return found->second;
    std::optional<SDL_Color> flat;
    if (auto pixels = readPixels(region.x, region.y, region.w, region.h)) {
        const auto& p = pixels->pixels;
        bool same = true;
        for (std::size_t i = 4; i < p.size() && same; i += 4)
            same = std::equal(p.begin() + std::ptrdiff_t(i), p.begin() + std::ptrdiff_t(i) + 4, p.begin());
        if (same) flat = SDL_Color{p[0], p[1], p[2], p[3]};
    }
    _flat.emplace(key, flat);
    return flat;
}

// The surface stays the caller's to free; a null one gives null without a trace.
std::unique_ptr<SdlTexture> SdlTexture::fromSurface(const std::shared_ptr<SdlRenderContext>& context,
                                                    SDL_Surface* surface) {
    if (!surface) return nullptr;
    int limit = context->maxTextureSize();
    if (limit > 0 && (surface->w > limit || surface->h > limit)) {
        trace("texture upload refused:", surface->w, "x", surface->h, "is larger than the renderer's", limit,
              "x", limit);
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(context->renderer(), surface);
    if (!t) {
        trace("texture upload failed:", SDL_GetError());
        return nullptr;
    }
    // SDL copies the surface's own blend mode to the texture; this overrides it.
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return std::make_unique<SdlTexture>(context, t);
}

} // namespace kite
