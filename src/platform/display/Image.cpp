/*
 * Takes an image's local box from its texture's size, or an empty box without a texture.
 */
#include "platform/display/Image.h"

namespace kite {

Rect Image::localBounds() const {
    if (!_texture) return {};
    return {0, 0, _texture->width(), _texture->height()};
}

} // namespace kite
