/*
 * Builds a new Image on each call; `picture` must be set beforehand.
 */
#include "platform/anim/ImageSymbol.h"

namespace kite {

std::shared_ptr<Image> ImageSymbol::create() const {
    auto image = std::make_shared<Image>(picture);
    image->setName(name);
    image->setPivotX(pivotX);
    image->setPivotY(pivotY);
    return image;
}

} // namespace kite
