/*
 * Gathers the texts the program shows, splits each into code points and asks SDL_ttf whether the
 * font has a glyph for each one. Every text carries a label, so a failure tells where the
 * character is used. Repeated characters are not merged, so one missing glyph is reported at each
 * place it occurs.
 */
#include "Files.h"

#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>

namespace pkgcheck {

namespace {

const std::string WHERE = "fonts/FontYaHei.ttf";

/// The start of the menu's version line; the student number (digits and Latin letters) follows it.
const char* const VERSION_LINE = "版本：TOLVERA 1.0.0   学号：";

// Code points of UTF-8 text; a malformed sequence gives U+FFFD, which no font of the package provides.
std::u32string decode(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits tell how many bytes follow: 0xE7 >> 4 is 14, so two follow. A
        // stray continuation byte gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the text is refused, so the loop below stays inside it.
        // For a single byte the added 1 makes the test false.
        if (extra < 0 || i + size_t(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask strips the length bits. E7 89 88 starts as 7, becomes 0x1C9, then 0x7248.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string hex(char32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(cp));
    return text;
}

} // namespace

void checkFont(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report) {
    if (!report.expect(TTF_Init() == 0, WHERE, std::string("SDL_ttf does not start: ") + TTF_GetError()))
        return;
    // Whether a glyph exists does not depend on the size; 24 is only there because opening needs
    // one.
    std::unique_ptr<TTF_Font, void (*)(TTF_Font*)> font(TTF_OpenFont((assets / WHERE).c_str(), 24),
                                                        TTF_CloseFont);
    if (report.expect(bool(font), WHERE, std::string("does not open: ") + TTF_GetError())) {
        std::vector<std::pair<std::string, std::string>> texts = {{"the version line", VERSION_LINE}};
        std::string latin;
        for (char c = '0'; c <= '9'; ++c)
            latin += c;
        for (char c = 'A'; c <= 'Z'; ++c)
            latin += c, latin += char(c - 'A' + 'a');
        texts.emplace_back("the student number", latin);
        for (int i = 0; i <= 100; ++i)
            texts.emplace_back("the loading percentage", std::to_string(i) + "%");
        for (const Card& card : cards) {
            texts.emplace_back("CN of card " + std::to_string(card.id), card.cn);
            texts.emplace_back("EN of card " + std::to_string(card.id), card.en);
        }
        for (const auto& [what, text] : texts)
            for (char32_t cp : decode(text))
                report.expect(TTF_GlyphIsProvided32(font.get(), Uint32(cp)), WHERE,
                              "has no glyph for " + hex(cp) + " in " + what);
    }
    // The font must be closed while SDL_ttf is still running, so it cannot wait for the end of the
    // scope.
    font.reset();
    TTF_Quit();
}

} // namespace pkgcheck
