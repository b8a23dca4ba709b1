#pragma once

// What the fuzz targets of the package's description files do with one input, shared with the tests
// that replay their seeds and the inputs they once failed on. Each file is read the way the asset
// manager reads it (a UTF-8 byte-order mark allowed), then used the way the application uses it. A
// check returns false when a property fails; a crash, a sanitizer report or an exception out of a check
// is a finding by itself.

#include "platform/assets/BitmapFont.h"
#include "platform/assets/TextureAtlas.h"
#include "platform/display/Bitmap.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kite::fuzz {

inline std::string text(std::span<const std::uint8_t> input) {
    return std::string(reinterpret_cast<const char*>(input.data()), input.size());
}

/// A texture-atlas description, then its regions cut from a 256 × 256 page: every region it gives
/// must lie on the page.
inline bool checkAtlas(std::span<const std::uint8_t> input) {
    std::string error;
    auto description = TextureAtlas::parseDescription(text(input), &error);
    if (!description) return !error.empty();
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = bitmap->height = 256;
    bitmap->pixels.assign(std::size_t(256) * 256 * 4, 0);
    auto atlas = TextureAtlas::create(*description, Texture::fromBitmap(bitmap), &error);
    if (!atlas) return !error.empty();
    for (const auto& name : atlas->getNames()) {
        auto region = atlas->getTexture(name);
        if (!region) return false;
        const Rect& r = region->region();
        if (r.x < 0 || r.y < 0 || r.x + r.width > 256 || r.y + r.height > 256) return false;
    }
    return true;
}

/// A bitmap-font description, then a line of text measured with it.
inline bool checkBitmapFont(std::span<const std::uint8_t> input) {
    std::string error;
    auto font = BitmapFont::parse(text(input), &error);
    if (!font) return !error.empty();
    long long advance = 0;
    char32_t previous = 0;
    for (char32_t c : std::u32string(U"0123456789 ABCabc")) {
        if (const auto* g = font->glyph(c)) {
            if (g->page < 0 || static_cast<std::size_t>(g->page) >= font->pages.size()) return false;
            advance += g->xadvance;
        }
        advance += font->kerning(previous, c);
        previous = c;
    }
    (void)advance;
    return true;
}

} // namespace kite::fuzz
