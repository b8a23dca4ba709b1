#pragma once

#include "platform/display/Bitmap.h"
#include "platform/display/PreparedPixels.h"
#include "platform/display/Texture.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kite {

class SdlRenderContext;

/// The one owner of an SDL_Texture: destroys it with itself, or earlier when its renderer goes (then
/// sdl() is null). Serves as the GPU copy of a TextureSource and as the cache of rendered text and glows.
///
///     auto tex = SdlTexture::fromBitmap(context, *source->bitmap());
///     if (tex) source->setGpu(std::move(tex));
class SdlTexture : public GpuTexture {
public:
    /// Takes ownership of `texture` (not null), made on `context`'s renderer.
    SdlTexture(const std::shared_ptr<SdlRenderContext>& context, SDL_Texture* texture);
    /// The same, for a texture whose storage of `width` x `height` was given to GL after SDL made it (SDL
    /// knows another size); 0 for SDL's own.
    SdlTexture(const std::shared_ptr<SdlRenderContext>& context, SDL_Texture* texture, int width, int height);
    ~SdlTexture() override;
    SdlTexture(const SdlTexture&) = delete;
    SdlTexture& operator=(const SdlTexture&) = delete;

    /// A static texture holding an RGBA bitmap (straight alpha, blending on). A bitmap whose pixels are all
    /// fully opaque is held in 16 bits a pixel (RGB565, ordered-dithered between the two levels around each
    /// value: under 8 of 255 off in red and blue, 4 in green) on SDL's GL renderers, half the memory; on
    /// others, or when GL refuses it, in 32 bits as the rest. Null, with a trace, when the bitmap is larger
    /// than the renderer takes or the renderer refuses it.
    static std::unique_ptr<SdlTexture> fromBitmap(const std::shared_ptr<SdlRenderContext>& context,
                                                  const Bitmap& bitmap);
    /// A static texture holding a surface's pixels (blending on); null, with a trace, on failure.
    static std::unique_ptr<SdlTexture> fromSurface(const std::shared_ptr<SdlRenderContext>& context,
                                                   SDL_Surface* surface);

    SDL_Texture* sdl() const { return _texture; }
    /// True when it was made on `context` and is still alive.
    bool belongsTo(const SdlRenderContext* context) const;
    int width() const { return _width; }
    int height() const { return _height; }
    /// True when every pixel of the texture in [x0, x1) × [y0, y1) is opaque, as far as known: a texture
    /// made from a bitmap knows its opaque pixels in blocks of OPAQUE_BLOCK × OPAQUE_BLOCK (a block with
    /// one pixel that is not counts as not); other textures know nothing and answer false.
    bool isOpaque(double x0, double y0, double x1, double y1) const;
    static constexpr int OPAQUE_BLOCK = PreparedPixels::BLOCK;
    /// The largest rectangle of opaque blocks that lies in [x0, x1) × [y0, y1) (texture pixels, cut to it);
    /// empty when there is none or nothing is known. Kept per region asked for.
    SDL_Rect opaqueInside(int x0, int y0, int x1, int y1) const;
    /// The one colour of every pixel of the region (straight RGBA), when they all have the same; read
    /// back from the GPU once per region, so only for regions of at most FLAT_MAX pixels on a side.
    std::optional<SDL_Color> flatColour(const SDL_Rect& region) const;
    static constexpr int FLAT_MAX = 16;
    /// Its texels in the rectangle, copied into a target and read back (straight RGBA; an RGB565 texture's
    /// widened to 8 bits); null when the rectangle leaves it or the renderer is gone or refuses.
    std::shared_ptr<Bitmap> readPixels(int x, int y, int width, int height) const override;
    /// Whether its pixels are held as RGB565 (an opaque bitmap on a GL renderer).
    bool rgb565() const { return _rgb565; }

private:
    friend class SdlRenderContext;
    void release();

    std::weak_ptr<SdlRenderContext> _context;
    const SdlRenderContext* _owner;
    SDL_Texture* _texture;
    int _width = 0, _height = 0;
    std::vector<std::uint8_t> _opaqueBlocks; // row by row, 1 where the whole block is opaque
    mutable std::map<std::array<int, 4>, SDL_Rect> _opaqueInside;
    mutable std::map<std::array<int, 4>, std::optional<SDL_Color>> _flat;
    bool _rgb565 = false;
};

} // namespace kite
