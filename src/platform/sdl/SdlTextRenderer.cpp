/*
 * Turns a TextField into a positioned texture and keeps the result on the field until its
 * revision, quantized scale or render context changes. On a miss, render looks up the font entry,
 * opens it at the pixel size through font(), shrinks it while the widest line overflows,
 * rasterizes the text, then aligns and uploads it. Open fonts sit in a map paired with a recency
 * list, and the two must change together. A set of already reported failures keeps a repeated
 * problem to one trace.
 */
#include "platform/sdl/SdlTextRenderer.h"

#include "platform/core/Trace.h"
#include "platform/display/Fonts.h"
#include "platform/sdl/SdlRenderContext.h"
#include "platform/sdl/SdlTexture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kite {

namespace {

// render casts field.renderCache to this type unchecked, so nothing else may be stored there. The
// owner is only compared by address, not dereferenced.
struct TextCache {
    const SdlRenderContext* owner = nullptr;
    std::uint64_t revision = 0;
    double scale = 0;
    std::unique_ptr<SdlTexture> texture; // null: nothing to draw
    Rect rect;
};

// The result has at least one element: an empty text gives one empty line, and "a\n" gives "a" and
// "".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (;;) {
        auto nl = text.find('\n', pos);
        lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

int widestLine(TTF_Font* font, const std::vector<std::string>& lines) {
    int widest = 0;
    for (const std::string& line : lines) {
        int w = 0, h = 0;
        // A line that is empty or cannot be measured counts as width 0.
        if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, &h) == 0) widest = std::max(widest, w);
    }
    return widest;
}

// Code points of a UTF-8 text; malformed bytes are skipped.
std::vector<std::uint32_t> codePoints(const std::string& s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte announces; -1 marks a byte that
        // cannot start a sequence.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || i + n > s.size() - 1) {
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte. E4 B8 AD has n = 2: E4 & 0x0f = 4, then 0x138,
        // then 0x4E2D.
        std::uint32_t cp = n == 0 ? c : c & (0x3f >> n);
        bool ok = true;
        for (int k = 1; k <= n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) ok = false;
            cp = cp << 6 | (cc & 0x3f);
        }
        // After a bad continuation byte only the lead is skipped, so a valid character right
        // behind it is still found.
        i += ok ? n + 1 : 1;
        if (ok) out.push_back(cp);
    }
    return out;
}

// First and last row of a surface (ARGB8888) that holds any ink.
bool inkRows(SDL_Surface* s, int& first, int& last) {
    if (SDL_LockSurface(s) != 0) return false;
    first = -1;
    last = -1;
    for (int y = 0; y < s->h; ++y) {
        // The pitch is in bytes and may exceed the width times 4, so the offset is added before
        // the cast.
        auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                           y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if (row[x] >> 24) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    }
    SDL_UnlockSurface(s);
    return first >= 0;
}

} // namespace

SdlTextRenderer::SdlTextRenderer(std::shared_ptr<SdlRenderContext> context) : _context(std::move(context)) {
    _ttfStarted = TTF_Init() == 0;
    if (!_ttfStarted) trace("text rendering unavailable:", TTF_GetError());
}

SdlTextRenderer::~SdlTextRenderer() {
    _fonts.clear(); // fonts close before the library does
    if (_ttfStarted) TTF_Quit();
}

// Rounds log2 of the scale to quarters: 1.1 gives 0.1375, rounds to 0.25 and returns about 1.19.
// Zero, negative, NaN and infinite scales give 1.
double SdlTextRenderer::quantizeScale(double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return 1;
    return std::exp2(std::round(std::log2(scale) * 4) / 4);
}

// The pointer is borrowed from the cache: a later call may evict the font and closeFonts drops it,
// so don't store it.
TTF_Font* SdlTextRenderer::font(const std::filesystem::path& file, int faceIndex, int pointSize, bool bold) {
    if (!_ttfStarted) return nullptr;
    FontKey key{file.string(), faceIndex, pointSize, bold};
    if (auto it = _fonts.find(key); it != _fonts.end()) {
        // splice moves the node without invalidating iterators, so the stored one stays good.
        _lru.splice(_lru.begin(), _lru, it->second.use);
        return it->second.font.get();
    }
    TtfFontPtr f(TTF_OpenFontIndex(key.file.c_str(), pointSize, faceIndex));
    if (!f) {
        if (_reported.insert("font:" + key.file).second)
            trace("cannot open font", key.file, "face", faceIndex, ":", TTF_GetError());
        return nullptr;
    }
    if (bold) TTF_SetFontStyle(f.get(), TTF_STYLE_BOLD);
    if (_fonts.size() >= MAX_FONTS) {
        // The map entry goes first, because the key passed to erase lives in the list node that
        // pop_back destroys.
        _fonts.erase(_lru.back());
        _lru.pop_back();
    }
    _lru.push_front(key);
    TTF_Font* raw = f.get();
    _fonts.emplace(key, CachedFont{std::move(f), _lru.begin()});
    return raw;
}

void SdlTextRenderer::closeFonts() {
    _fonts.clear();
    _lru.clear();
}

std::optional<SdlTextRenderer::Rendered> SdlTextRenderer::render(TextField& field, double pixelScale) {
    double k = quantizeScale(pixelScale);
    auto cache = std::static_pointer_cast<TextCache>(field.renderCache);
    bool fresh = cache && cache->owner == _context.get() && cache->revision == field.revision() &&
                 cache->scale == k && (!cache->texture || cache->texture->belongsTo(_context.get()));
    if (!fresh) {
        cache = std::make_shared<TextCache>();
        cache->owner = _context.get();
        cache->revision = field.revision();
        cache->scale = k;
        // Stored before the work, so the early returns below leave a null texture that counts as
        // fresh, and a failure is not retried on every call.
        field.renderCache = cache;

        const Fonts::Entry* entry = Fonts::find(field.fontName());
        if (!entry) {
            if (!field.fontName().empty() && _reported.insert("name:" + field.fontName()).second)
                trace("font", field.fontName(), "is not registered; using the last registered font");
            entry = Fonts::find(Fonts::lastRegistered());
        }
        if (!entry || field.text().empty()) return std::nullopt;

        auto lines = splitLines(field.text());
        int size = std::max(1, static_cast<int>(std::lround(field.fontSize() * k)));
        TTF_Font* f = font(entry->file, entry->faceIndex, size, field.bold());
        if (!f) return std::nullopt;
        // A box width of zero or less turns the fitting below off.
        double boxPx = field.boxWidth() * k;
        int widest = widestLine(f, lines);
        // Too wide: smaller sizes until the widest line fits.
        while (widest > boxPx && boxPx > 0 && size > 1) {
            // Estimates the size in proportion: size 40, box 300, widest 400 gives 30. Taking at
            // most size - 1 makes each pass shrink, so the loop ends.
            int next = static_cast<int>(std::floor(size * boxPx / widest));
            size = std::max(1, std::min(size - 1, next));
            f = font(entry->file, entry->faceIndex, size, field.bold());
            if (!f) return std::nullopt;
            widest = widestLine(f, lines);
        }
        for (std::uint32_t cp : codePoints(field.text()))
            if (cp >= 0x20 && !TTF_GlyphIsProvided32(f, cp)) {
                if (_reported.insert("glyph:" + entry->name + ":" + field.text()).second)
                    trace("font", entry->name, "lacks a glyph of", field.text(), "(code point", cp, ")");
                break;
            }

        // Only the low 24 bits are used: 0xFF8000 becomes 255, 128, 0, drawn at full alpha.
        std::uint32_t c = field.color();
        SDL_Color color{static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c), 255};
        SdlSurfacePtr surface;
        if (lines.size() == 1) {
            surface.reset(TTF_RenderUTF8_Blended(f, field.text().c_str(), color));
        } else {
            // Alignment is state of the cached font, which other fields may share, so it is set
            // before each wrapped rendering.
            TTF_SetFontWrappedAlign(f, field.hAlign() == HAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                       : field.hAlign() == HAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                         : TTF_WRAPPED_ALIGN_LEFT);
            // A wrap width of 0 breaks lines at newlines only.
            surface.reset(TTF_RenderUTF8_Blended_Wrapped(f, field.text().c_str(), color, 0));
        }
        if (!surface) {
            if (_reported.insert("render:" + field.text()).second)
                trace("cannot render text", field.text(), ":", TTF_GetError());
            return std::nullopt;
        }
        // Back from pixels to field units, by the quantized scale the text was rendered at.
        double w = surface->w / k, h = surface->h / k;
        Rect r{0, 0, w, h};
        if (field.hAlign() == HAlign::Center)
            r.x = (field.boxWidth() - w) / 2;
        else if (field.hAlign() == HAlign::Right)
            r.x = field.boxWidth() - w;
        int first = 0, last = 0;
        if (field.vAlign() == VAlign::Center) {
            // The last row is inclusive, hence the + 1: ink in rows 10 to 29 has its middle at 20
            // pixels, or 10 units at scale 2. Without ink, the middle of the surface serves.
            double inkMiddle = inkRows(surface.get(), first, last) ? (first + last + 1) / 2.0 / k : h / 2;
            r.y = field.boxHeight() / 2 - inkMiddle;
        } else if (field.vAlign() == VAlign::Bottom) {
            r.y = field.boxHeight() - h;
        }
        cache->texture = SdlTexture::fromSurface(_context, surface.get());
        cache->rect = r;
    }
    if (!cache->texture) return std::nullopt;
    // The texture stays owned by the cache entry, so the pointer holds only until the field is
    // rendered anew or drops its cache.
    return Rendered{cache->texture.get(), cache->rect};
}

} // namespace kite
