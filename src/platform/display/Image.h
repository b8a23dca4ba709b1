#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/display/Texture.h"

namespace kite {

/// A texture drawn as a quad at the texture's size; setWidth / setHeight stretch it.
///
///     auto pic = std::make_shared<Image>(assets->getTexture("101"));
///     pic->setWidth(654); pic->setHeight(654);
class Image : public DisplayObject {
public:
    explicit Image(std::shared_ptr<Texture> texture = nullptr) : _texture(std::move(texture)) {}

    const std::shared_ptr<Texture>& texture() const { return _texture; }
    void setTexture(std::shared_ptr<Texture> t) {
        if (t != _texture) DisplayChanges::mark();
        _texture = std::move(t);
    }
    /// Multiplied into the texture's colour, 0xRRGGBB.
    std::uint32_t color() const { return _color; }
    void setColor(std::uint32_t c) { change(_color, c); }
    /// Smoothing (bilinear) on by default.
    bool smoothing() const { return _smoothing; }
    void setSmoothing(bool v) { change(_smoothing, v); }

    Rect localBounds() const override;

private:
    std::shared_ptr<Texture> _texture;
    std::uint32_t _color = 0xffffff;
    bool _smoothing = true;
};

} // namespace kite
