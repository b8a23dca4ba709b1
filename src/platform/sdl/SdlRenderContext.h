#pragma once

#include <SDL.h>

#include <unordered_set>

namespace kite {

class SdlTexture;

/// Owns one SDL_Renderer and keeps track of the textures made on it, so that every texture is destroyed
/// before the renderer (SDL frees a renderer's textures with it; destroying them later would touch freed
/// memory). Textures reach it through a weak pointer and do nothing once it is gone. Loop thread only.
///
///     auto context = std::make_shared<SdlRenderContext>(SDL_CreateRenderer(window, -1, 0));
///     auto tex = SdlTexture::fromBitmap(context, bitmap);
class SdlRenderContext {
public:
    /// Takes ownership of `renderer` (not null).
    explicit SdlRenderContext(SDL_Renderer* renderer);
    ~SdlRenderContext();
    SdlRenderContext(const SdlRenderContext&) = delete;
    SdlRenderContext& operator=(const SdlRenderContext&) = delete;

    /// Null once closed.
    SDL_Renderer* renderer() const { return _renderer; }
    /// Destroys the textures and the renderer now (the window is about to go); later SDL calls on a null
    /// renderer fail harmlessly.
    void close();
    const SDL_RendererInfo& info() const { return _info; }
    /// Largest texture side the renderer takes (0: no limit).
    int maxTextureSize() const;
    int liveTextures() const { return static_cast<int>(_live.size()); }
    /// Whether opaque bitmaps are uploaded in 16 bits a pixel where the renderer allows it (on by default;
    /// see SdlTexture::fromBitmap).
    bool compactOpaque() const { return _compactOpaque; }
    void setCompactOpaque(bool compact) { _compactOpaque = compact; }

private:
    friend class SdlTexture;
    SDL_Renderer* _renderer;
    SDL_RendererInfo _info{};
    std::unordered_set<SdlTexture*> _live;
    bool _compactOpaque = true;
};

} // namespace kite
