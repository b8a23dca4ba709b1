/*
 * Builds a separate TextField from the symbol's values on each call, so changing one field leaves
 * the symbol unchanged.
 */
#include "platform/anim/TextSymbol.h"

#include "platform/display/Fonts.h"

namespace kite {

std::shared_ptr<TextField> TextSymbol::create() const {
    auto field = std::make_shared<TextField>(
        width, height, text, font.empty() ? Fonts::lastRegistered() : font, size, color, bold);
    field->setName(name);
    field->setHAlign(align);
    field->setVAlign(valign);
    return field;
}

} // namespace kite
