/*
 * Turns the XML description of a texture atlas into named sub-textures cut from one page texture.
 * The work has two steps: the first reads the XML into a plain description in pixels and needs no
 * texture, so a caller can learn the image path and load the page before the second. The second
 * checks each region against the page and converts it to the texture's units. Either step gives up
 * at the first fault, leaving the reason in the caller's error string if there is one. Lookups by
 * name or prefix then read the finished region map.
 */
#include "platform/assets/TextureAtlas.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace kite {

namespace {

// A number of pixels for a message: a whole number as such, anything else (a fraction, a number far too
// large for a picture, not a number) as it is written.
std::string pixelText(double v) {
    // The bound keeps the cast to long long in range, where an oversized double would be undefined
    // behaviour. 64.0 gives "64", while 0.5 and 1e20 go to the stream and give "0.5" and "1e+20".
    if (std::isfinite(v) && std::abs(v) < 1e15 && v == std::floor(v))
        return std::to_string(static_cast<long long>(v));
    std::ostringstream text;
    text << v;
    return text.str();
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// A numeric attribute: `fallback` when absent, nothing when present but not a finite number.
std::optional<double> number(const pugi::xml_node& node, const char* name, std::optional<double> fallback) {
    pugi::xml_attribute attr = node.attribute(name);
    if (!attr) return fallback;
    const char* text = attr.value();
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // The whole text must be a number: "" stops at its start, "12px" leaves a tail, and "nan" or
    // an overflowing "1e999" is not finite. An attribute that is present but empty is therefore an
    // error and does not get the fallback.
    if (end == text || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

std::optional<TextureAtlas::Description> TextureAtlas::parseDescription(const std::string& xml,
                                                                        std::string* error) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        setError(error, std::string("atlas description is not XML: ") + parsed.description());
        return std::nullopt;
    }
    // A document without an element gives a null node, whose name is "", so it fails the same test
    // as a wrong root.
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "TextureAtlas") {
        setError(error, "atlas description has no TextureAtlas root");
        return std::nullopt;
    }
    Description description;
    description.imagePath = root.attribute("imagePath").value();
    for (pugi::xml_node sub : root.children("SubTexture")) {
        std::string name = sub.attribute("name").value();
        if (name.empty()) {
            setError(error, "atlas SubTexture without a name");
            return std::nullopt;
        }
        if (sub.attribute("rotated").as_bool(false)) {
            setError(error,
                     "atlas SubTexture \"" + name + "\" is rotated; rotated regions are not supported");
            return std::nullopt;
        }
        auto x = number(sub, "x", 0.0), y = number(sub, "y", 0.0);
        // Without a fallback, a missing width or height ends up as nothing, just like a malformed
        // one, and is refused below. The other numbers default to 0.
        auto width = number(sub, "width", std::nullopt), height = number(sub, "height", std::nullopt);
        auto frameX = number(sub, "frameX", 0.0), frameY = number(sub, "frameY", 0.0);
        auto frameWidth = number(sub, "frameWidth", 0.0), frameHeight = number(sub, "frameHeight", 0.0);
        // Only the region's own numbers must not be negative; a frame offset may be, and a width
        // or height of 0 passes.
        if (!x || !y || !width || !height || !frameX || !frameY || !frameWidth || !frameHeight || *x < 0 ||
            *y < 0 || *width < 0 || *height < 0) {
            setError(error, "atlas SubTexture \"" + name + "\" has a missing or bad position or size");
            return std::nullopt;
        }
        Region region{name, Rect{*x, *y, *width, *height}, std::nullopt};
        // As in Starling, a frame counts only when it has a size.
        if (*frameWidth > 0 && *frameHeight > 0)
            region.frame = Rect{*frameX, *frameY, *frameWidth, *frameHeight};
        description.regions.push_back(std::move(region));
    }
    return description;
}

std::shared_ptr<TextureAtlas> TextureAtlas::create(const Description& description,
                                                   std::shared_ptr<Texture> texture, std::string* error) {
    if (!texture) {
        setError(error, "atlas \"" + description.imagePath + "\" has no texture");
        return nullptr;
    }
    const Rect& page = texture->region();
    if (page.width > MAX_PAGE_SIZE || page.height > MAX_PAGE_SIZE) {
        setError(error, "atlas page \"" + description.imagePath + "\" is " + std::to_string(int(page.width)) +
                            " x " + std::to_string(int(page.height)) + ", larger than " +
                            std::to_string(MAX_PAGE_SIZE) + " x " + std::to_string(MAX_PAGE_SIZE));
        return nullptr;
    }
    std::shared_ptr<TextureAtlas> atlas(new TextureAtlas());
    atlas->_texture = texture;
    atlas->_imagePath = description.imagePath;
    // Descriptions give pixels; a texture's regions and frames are in its own units (pixels / scale).
    const double scale = texture->scale();
    // With a scale of 2, a region of 64 x 32 pixels becomes 32 x 16 units.
    auto units = [scale](const Rect& r) {
        return Rect{r.x / scale, r.y / scale, r.width / scale, r.height / scale};
    };
    // The test is written as a negated "inside", so a NaN in a description built by hand is
    // refused too. Touching the edge is allowed: on a page 128 wide, x 96 with width 32 passes and
    // x 97 does not.
    for (const Region& r : description.regions) {
        // A region past the page's pixels would draw whatever lies beyond them (or nothing). Both the
        // description and the page's region are in pixels.
        if (!(r.region.x >= 0 && r.region.y >= 0 && r.region.x + r.region.width <= page.width &&
              r.region.y + r.region.height <= page.height)) {
            setError(error, "atlas SubTexture \"" + r.name + "\" (" + pixelText(r.region.x) + ", " +
                                pixelText(r.region.y) + ", " + pixelText(r.region.width) + " x " +
                                pixelText(r.region.height) + ") lies outside its page \"" +
                                description.imagePath + "\" of " + pixelText(page.width) + " x " +
                                pixelText(page.height));
            return nullptr;
        }
        std::optional<Rect> frame;
        if (r.frame) frame = units(*r.frame);
        // When a name occurs twice, the later region replaces the earlier one.
        atlas->_regions[r.name] = Texture::fromRegion(texture, units(r.region), frame);
    }
    return atlas;
}

std::shared_ptr<TextureAtlas> TextureAtlas::parse(const std::string& xml, std::shared_ptr<Texture> texture,
                                                  std::string* error) {
    auto description = parseDescription(xml, error);
    if (!description) return nullptr;
    return create(*description, std::move(texture), error);
}

std::shared_ptr<Texture> TextureAtlas::getTexture(const std::string& name) const {
    auto it = _regions.find(name);
    return it == _regions.end() ? nullptr : it->second;
}

std::vector<std::string> TextureAtlas::getNames(const std::string& prefix) const {
    std::vector<std::string> names;
    // Names sharing a prefix lie next to each other in the sorted map, so the walk starts at the
    // first candidate and ends at the first mismatch. The order is that of text, "walk_10" before
    // "walk_2", and an empty prefix gives every name.
    for (auto it = _regions.lower_bound(prefix); it != _regions.end() && it->first.starts_with(prefix); ++it)
        names.push_back(it->first);
    return names;
}

} // namespace kite
