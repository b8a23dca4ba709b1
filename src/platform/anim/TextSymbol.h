#pragma once

#include "platform/display/TextField.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kite {

/// A text field of an animation package ("type": "text"): its box, font and initial text.
///
///     auto version = bundle->texts.at("VersionText")->create();
///     version->setText("1.0.0");
struct TextSymbol {
    std::string name;
    double width = 0, height = 0; ///< the box in stage units; the instance's position is its top-left
    double size = 24;
    std::uint32_t color = 0x000000; ///< 0xRRGGBB
    bool bold = false;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    std::string text;
    std::string font; ///< "" for the font registered last when an instance is made

    /// A new TextField, named after the symbol, in `font` or else Fonts::lastRegistered() of now.
    std::shared_ptr<TextField> create() const;
};

} // namespace kite
