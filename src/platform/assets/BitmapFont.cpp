/*
 * Turns the XML text of a bitmap font into a BitmapFont record and answers lookups on it. Parsing
 * runs root check, metrics, pages, glyphs, then kernings, and the first failure drops the
 * half-built font. Pages must come before glyphs, because each glyph's page is checked against the
 * list built so far.
 */
#include "platform/assets/BitmapFont.h"

#include <pugixml.hpp>

namespace kite {

std::shared_ptr<BitmapFont> BitmapFont::parse(const std::string& xml, std::string* error) {
    // Writes the reason only when the caller passed `error`; a successful parse leaves that string
    // untouched.
    auto fail = [&](std::string text) -> std::shared_ptr<BitmapFont> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) return fail(std::string("font description is not XML: ") + parsed.description());
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "font") return fail("font description has no font root");

    auto font = std::make_shared<BitmapFont>();
    // pugixml gives a null node for a missing element, and its attributes read as "" or 0, so
    // absent metrics don't fail the parse.
    pugi::xml_node info = root.child("info");
    font->face = info.attribute("face").value();
    font->size = info.attribute("size").as_int();
    pugi::xml_node common = root.child("common");
    font->lineHeight = common.attribute("lineHeight").as_int();
    font->base = common.attribute("base").as_int();
    font->scaleW = common.attribute("scaleW").as_int();
    font->scaleH = common.attribute("scaleH").as_int();

    for (pugi::xml_node page : root.child("pages").children("page")) {
        // A missing id reads as -1 and so is refused below instead of passing as page 0.
        int id = page.attribute("id").as_int(-1);
        // Page ids index the glyphs' `page`; anything beyond a handful is a broken file, not a font.
        if (id < 0 || id > 255) return fail("font page with a bad id");
        // Pages may come in any order: id 2 first makes three entries, with 0 and 1 left "" until
        // listed.
        if (font->pages.size() <= std::size_t(id)) font->pages.resize(id + 1);
        font->pages[id] = page.attribute("file").value();
    }
    for (pugi::xml_node c : root.child("chars").children("char")) {
        if (!c.attribute("id")) return fail("font char without an id");
        Glyph g;
        g.x = c.attribute("x").as_int();
        g.y = c.attribute("y").as_int();
        g.width = c.attribute("width").as_int();
        g.height = c.attribute("height").as_int();
        g.xoffset = c.attribute("xoffset").as_int();
        g.yoffset = c.attribute("yoffset").as_int();
        g.xadvance = c.attribute("xadvance").as_int();
        g.page = c.attribute("page").as_int();
        // A glyph's page indexes `pages`: one that is not listed would send a drawer past its end.
        if (g.page < 0 || std::size_t(g.page) >= font->pages.size())
            return fail("font char on a page not listed");
        // A repeated id replaces the earlier glyph.
        font->glyphs[char32_t(c.attribute("id").as_uint())] = g;
    }
    for (pugi::xml_node k : root.child("kernings").children("kerning")) {
        font->kernings[{char32_t(k.attribute("first").as_uint()),
                        char32_t(k.attribute("second").as_uint())}] = k.attribute("amount").as_int();
    }
    return font;
}

// The pointer refers into `glyphs`, so it must not outlive the font or that entry.
const BitmapFont::Glyph* BitmapFont::glyph(char32_t code) const {
    auto it = glyphs.find(code);
    return it == glyphs.end() ? nullptr : &it->second;
}

// Order matters: (A, V) and (V, A) are separate keys.
int BitmapFont::kerning(char32_t first, char32_t second) const {
    auto it = kernings.find({first, second});
    return it == kernings.end() ? 0 : it->second;
}

} // namespace kite
