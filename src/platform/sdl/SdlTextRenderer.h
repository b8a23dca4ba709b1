#pragma once

#include "platform/display/Geometry.h"
#include "platform/display/TextField.h"
#include "platform/sdl/SdlHandles.h"

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace kite {

class SdlRenderContext;
class SdlTexture;

/// Renders TextFields with SDL2_ttf into textures, in the field's registered font (Fonts: file and face
/// index; an empty or unknown name falls back to the last registered font), at the pixel size the field
/// is shown at. UTF-8, lines break at '\n', bold through TTF_STYLE_BOLD. Text wider than its box is
/// rendered at a smaller size until it fits, never cut. Horizontal alignment places the widest line in the
/// box; vertical centring centres the ink (Chinese sits low in its line box). The result is cached in the
/// field's renderCache until its revision or its pixel size changes.
///
///     SdlTextRenderer text(context);
///     if (auto r = text.render(field, 1.0)) draw(r->texture, r->rect);
class SdlTextRenderer {
public:
    struct Rendered {
        SdlTexture* texture;
        Rect rect; ///< where the texture goes, in the field's own units
    };

    explicit SdlTextRenderer(std::shared_ptr<SdlRenderContext> context);
    ~SdlTextRenderer();
    SdlTextRenderer(const SdlTextRenderer&) = delete;
    SdlTextRenderer& operator=(const SdlTextRenderer&) = delete;

    /// Nothing for an empty text or when no font can be had.
    std::optional<Rendered> render(TextField& field, double pixelScale);

    /// The pixel scale a field is rendered at for a transform of scale `scale`: steps of a quarter octave,
    /// so that a tween of the scale re-renders only now and then.
    static double quantizeScale(double scale);

    /// An open font (cached, at most MAX_FONTS); null, with one trace per file, when it cannot be opened.
    TTF_Font* font(const std::filesystem::path& file, int faceIndex, int pointSize, bool bold);

    static constexpr std::size_t MAX_FONTS = 48;
    /// Closes every open font, with the glyphs it keeps; the next render opens what it needs again.
    void closeFonts();
    std::size_t openFonts() const { return _fonts.size(); }

private:
    struct FontKey {
        std::string file;
        int face, size;
        bool bold;
        bool operator==(const FontKey&) const = default;
        bool operator<(const FontKey& o) const {
            return std::tie(file, face, size, bold) < std::tie(o.file, o.face, o.size, o.bold);
        }
    };
    struct CachedFont {
        TtfFontPtr font;
        std::list<FontKey>::iterator use;
    };

    std::shared_ptr<SdlRenderContext> _context;
    bool _ttfStarted = false;
    std::map<FontKey, CachedFont> _fonts; // declared after _ttfStarted: closed before TTF_Quit
    std::list<FontKey> _lru;              // most recent first
    std::set<std::string> _reported;      // failures already traced
};

} // namespace kite
