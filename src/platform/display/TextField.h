#pragma once

#include "platform/display/DisplayObject.h"

#include <cstdint>
#include <string>

namespace kite {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

/// Text in a fixed box of width × height stage units, in a registered font (see Fonts). Text wider than
/// its box is drawn smaller until it fits, never cut. Colour 0xRRGGBB.
///
///     auto tf = std::make_shared<TextField>(655, 115, "苹果", Fonts::lastRegistered(), 90, 0xff6600);
///     tf->setHAlign(HAlign::Center);
class TextField : public DisplayObject {
public:
    TextField(double width, double height, std::string text = "", std::string fontName = "",
              double fontSize = 24, std::uint32_t color = 0x000000, bool bold = false)
        : _w(width), _h(height), _text(std::move(text)), _font(std::move(fontName)), _size(fontSize),
          _color(color), _bold(bold) {}

    const std::string& text() const { return _text; }
    void setText(std::string t) {
        if (t != _text) {
            _text = std::move(t);
            revise();
        }
    }
    const std::string& fontName() const { return _font; }
    void setFontName(std::string f) {
        _font = std::move(f);
        revise();
    }
    double fontSize() const { return _size; }
    void setFontSize(double s) {
        _size = s;
        revise();
    }
    std::uint32_t color() const { return _color; }
    void setColor(std::uint32_t c) {
        _color = c;
        revise();
    }
    bool bold() const { return _bold; }
    void setBold(bool b) {
        _bold = b;
        revise();
    }
    HAlign hAlign() const { return _hAlign; }
    void setHAlign(HAlign a) {
        _hAlign = a;
        revise();
    }
    VAlign vAlign() const { return _vAlign; }
    void setVAlign(VAlign a) {
        _vAlign = a;
        revise();
    }
    double boxWidth() const { return _w; }
    double boxHeight() const { return _h; }
    void setBoxSize(double w, double h) {
        _w = w;
        _h = h;
        revise();
    }

    /// Bumped on every change; renderers use it to know when a cached rendering is stale.
    std::uint64_t revision() const { return _revision; }
    /// Renderer-owned cache of the rendered text (dropped with the field).
    std::shared_ptr<void> renderCache;

    Rect localBounds() const override { return {0, 0, _w, _h}; }

private:
    void revise() {
        ++_revision;
        DisplayChanges::mark();
    }

    double _w, _h;
    std::string _text, _font;
    double _size;
    std::uint32_t _color;
    bool _bold;
    HAlign _hAlign = HAlign::Left;
    VAlign _vAlign = VAlign::Top;
    std::uint64_t _revision = 1;
};

} // namespace kite
