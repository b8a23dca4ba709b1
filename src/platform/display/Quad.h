#pragma once

#include "platform/display/DisplayObject.h"

#include <cstdint>

namespace kite {

/// A filled rectangle from (0, 0) to (width, height) in its own space: one colour, or a vertical gradient
/// from `topColor` to `bottomColor`. Colours are 0xRRGGBB; opacity comes from alpha.
///
///     auto bar = std::make_shared<Quad>(1920, 10, 0xeeeeee, 0x00ff00);
class Quad : public DisplayObject {
public:
    Quad(double width, double height, std::uint32_t color = 0xffffff)
        : _w(width), _h(height), _top(color), _bottom(color) {}
    Quad(double width, double height, std::uint32_t topColor, std::uint32_t bottomColor)
        : _w(width), _h(height), _top(topColor), _bottom(bottomColor) {}

    std::uint32_t topColor() const { return _top; }
    std::uint32_t bottomColor() const { return _bottom; }
    void setColor(std::uint32_t c) { setColors(c, c); }
    void setColors(std::uint32_t top, std::uint32_t bottom) {
        change(_top, top);
        change(_bottom, bottom);
    }
    double quadWidth() const { return _w; }
    double quadHeight() const { return _h; }

    Rect localBounds() const override { return {0, 0, _w, _h}; }

private:
    double _w, _h;
    std::uint32_t _top, _bottom;
};

} // namespace kite
