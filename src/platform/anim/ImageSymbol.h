#pragma once

#include "platform/display/Image.h"
#include "platform/display/Texture.h"

#include <memory>
#include <string>

namespace kite {

/// A picture of an animation package ("type": "image"): a region of one of its atlases and the point
/// of the picture that lands on the instance's position.
///
///     auto art = bundle->images.at("item1_art")->create();
struct ImageSymbol {
    std::string name;
    std::string atlas;   ///< atlas name (its XML's base name)
    std::string texture; ///< region name in that atlas
    double pivotX = 0, pivotY = 0;
    std::shared_ptr<Texture> picture; ///< the region, found by the converter

    /// A new Image of the region, named after the symbol, pivot set.
    std::shared_ptr<Image> create() const;
};

} // namespace kite
