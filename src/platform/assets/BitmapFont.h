#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kite {

/// A bitmap-font description (AngelCode BMFont, XML form) as a parsed record: metrics, page files,
/// glyph rectangles and kerning pairs. The asset manager keeps one for every XML file whose root is `font`;
/// the pages are ordinary pictures, loaded (or not) like any other.
///
///     auto font = BitmapFont::parse(xmlText, &error);
///     if (const auto* g = font->glyph(U'A')) advance += g->xadvance + font->kerning(prev, U'A');
struct BitmapFont {
    struct Glyph {
        int x = 0, y = 0, width = 0, height = 0; ///< pixel rectangle on its page
        int xoffset = 0, yoffset = 0;            ///< where the rectangle is drawn from the pen position
        int xadvance = 0;                        ///< pen movement after the glyph
        int page = 0;                            ///< index into `pages`
    };

    std::string face;
    int size = 0;
    int lineHeight = 0;
    int base = 0;                   ///< from the top of a line to the baseline
    int scaleW = 0, scaleH = 0;     ///< page size in pixels
    std::vector<std::string> pages; ///< page file names, by page id
    std::map<char32_t, Glyph> glyphs;
    std::map<std::pair<char32_t, char32_t>, int> kernings;

    /// nullptr (and `error` set) when `xml` is not a BMFont description.
    static std::shared_ptr<BitmapFont> parse(const std::string& xml, std::string* error = nullptr);

    const Glyph* glyph(char32_t code) const;
    /// Extra advance between `first` and `second`, 0 when the pair has none.
    int kerning(char32_t first, char32_t second) const;
};

} // namespace kite
