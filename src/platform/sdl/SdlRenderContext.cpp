/*
 * Ties the lifetime of an SDL renderer to its textures: close() releases the registered textures
 * before the renderer they live on, and a second call finds nothing left to free.
 */
#include "platform/sdl/SdlRenderContext.h"

#include "platform/sdl/SdlTexture.h"

#include <algorithm>
#include <stdexcept>

namespace kite {

SdlRenderContext::SdlRenderContext(SDL_Renderer* renderer) : _renderer(renderer) {
    if (!renderer) throw std::invalid_argument("SdlRenderContext needs a renderer");
    SDL_GetRendererInfo(renderer, &_info);
}

SdlRenderContext::~SdlRenderContext() {
    close();
}

void SdlRenderContext::close() {
    for (SdlTexture* t : _live)
        t->release();
    _live.clear();
    if (_renderer) SDL_DestroyRenderer(_renderer);
    _renderer = nullptr;
}

int SdlRenderContext::maxTextureSize() const {
    // One unbounded side makes the answer 0; otherwise the smaller counts: 8192 x 4096 gives 4096.
    if (_info.max_texture_width <= 0 || _info.max_texture_height <= 0) return 0;
    return std::min(_info.max_texture_width, _info.max_texture_height);
}

} // namespace kite
