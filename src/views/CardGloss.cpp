#include "views/CardGloss.h"

#include "platform/display/Image.h"
#include "platform/display/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmi {

namespace {

// Every image that `object` draws, with its transform to `space`; false when something else would draw
// (a filter, a colour, a fade) or the drawing cannot be followed.
bool collectImages(const kite::DisplayObject& object, const kite::DisplayObject& space,
                   std::vector<const kite::Image*>& images) {
    if (!object.visible()) return true;
    if (object.alpha() != 1 || object.hasFilter()) return false;
    if (auto* image = dynamic_cast<const kite::Image*>(&object)) {
        images.push_back(image);
        return image->texture() && image->color() == 0xffffff && image->smoothing();
    }
    if (auto* container = dynamic_cast<const kite::Container*>(&object)) {
        for (const auto& child : container->children())
            if (child && !collectImages(*child, space, images)) return false;
        return true;
    }
    return object.getBounds(&space).isEmpty(); // anything else that draws cannot be laid in
}

// Where a span of `size` picture texels samples the gloss: for each texel, the two gloss texels and the
// weight of the second, or -1 where the gloss does not reach.
struct Tap {
    int first = -1, second = -1;
    float weight = 0;
};

std::vector<Tap> tapsOf(int size, double placeFrom, double placeSize, double texelFrom, double texelSize,
                        int shadeSize) {
    std::vector<Tap> taps(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        const double at = (i + 0.5) / size;            // the texel's centre, in the square
        const double f = (at - placeFrom) / placeSize; // across the gloss's place
        if (f < 0 || f >= 1) continue;
        const double u = texelFrom + f * texelSize - 0.5; // in gloss texels, centres on whole numbers
        const double clamped = std::clamp(u, 0.0, double(shadeSize - 1));
        const int first = static_cast<int>(std::floor(clamped));
        taps[std::size_t(i)] = {first, std::min(first + 1, shadeSize - 1), float(clamped - first)};
    }
    return taps;
}

} // namespace

CardGloss::CardGloss(std::shared_ptr<const kite::Bitmap> shade, kite::Rect place, kite::Rect texels)
    : _shade(std::move(shade)), _place(place), _texels(texels) {}

std::shared_ptr<const CardGloss> CardGloss::of(const kite::Container& overlay, const kite::Rect& picture) {
    if (picture.isEmpty() || !overlay.visible() || overlay.alpha() != 1 || overlay.hasFilter())
        return nullptr;
    std::vector<const kite::Image*> images;
    for (const auto& child : overlay.children())
        if (child && !collectImages(*child, overlay, images)) return nullptr;
    if (images.size() != 1) return nullptr;
    const kite::Image& image = *images.front();
    const kite::Matrix m = image.transformationMatrixTo(&overlay);
    if (m.b != 0 || m.c != 0 || m.a <= 0 || m.d <= 0) return nullptr;
    const auto& texture = *image.texture();
    if (texture.frame()) return nullptr; // trimmed: the region does not fill the image
    const kite::Rect bounds = image.getBounds(&overlay);
    // Laid in only where the picture lies under all of it.
    constexpr double SLACK = 1e-6;
    if (bounds.isEmpty() || bounds.x < picture.x - SLACK || bounds.y < picture.y - SLACK ||
        bounds.x + bounds.width > picture.x + picture.width + SLACK ||
        bounds.y + bounds.height > picture.y + picture.height + SLACK)
        return nullptr;
    auto shade = texture.readPixels();
    if (!shade || shade->width <= 0 || shade->height <= 0) return nullptr;
    // The renderer keeps a region drawn larger than its texels from its neighbours in the atlas.
    const kite::Rect& region = texture.region();
    const auto& source = *texture.source();
    kite::Rect texels{0, 0, double(shade->width), double(shade->height)};
    if (bounds.width > region.width / texture.scale()) {
        const double inset = std::min(0.5, region.width / 2);
        if (region.x > 0) texels.x += inset, texels.width -= inset;
        if (region.x + region.width < source.width()) texels.width -= inset;
    }
    if (bounds.height > region.height / texture.scale()) {
        const double inset = std::min(0.5, region.height / 2);
        if (region.y > 0) texels.y += inset, texels.height -= inset;
        if (region.y + region.height < source.height()) texels.height -= inset;
    }
    const kite::Rect place{(bounds.x - picture.x) / picture.width, (bounds.y - picture.y) / picture.height,
                           bounds.width / picture.width, bounds.height / picture.height};
    return std::make_shared<const CardGloss>(std::move(shade), place, texels);
}

void CardGloss::apply(kite::Bitmap& picture) const {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != std::size_t(picture.width) * picture.height * 4)
        return;
    const kite::Bitmap& g = *_shade;
    const auto columns = tapsOf(picture.width, _place.x, _place.width, _texels.x, _texels.width, g.width);
    const auto rows = tapsOf(picture.height, _place.y, _place.height, _texels.y, _texels.height, g.height);
    // One row of the gloss at a time, already between its two texel rows (straight colour and alpha
    // per gloss column), so that each texel of the picture blends only between two columns.
    std::vector<float> line(std::size_t(g.width) * 4);
    for (int y = 0; y < picture.height; ++y) {
        const Tap& row = rows[std::size_t(y)];
        if (row.first < 0) continue;
        const std::uint8_t* upper = g.pixels.data() + std::size_t(row.first) * g.width * 4;
        const std::uint8_t* lower = g.pixels.data() + std::size_t(row.second) * g.width * 4;
        for (std::size_t i = 0; i < line.size(); i += 4) {
            const float a = (upper[i + 3] + (float(lower[i + 3]) - upper[i + 3]) * row.weight) / 255.0f;
            for (std::size_t c = 0; c < 3; ++c)
                line[i + c] = (upper[i + c] + (float(lower[i + c]) - upper[i + c]) * row.weight);
            line[i + 3] = a;
        }
        std::uint8_t* out = picture.pixels.data() + std::size_t(y) * picture.width * 4;
        for (int x = 0; x < picture.width; ++x, out += 4) {
            const Tap& col = columns[std::size_t(x)];
            if (col.first < 0) continue;
            // Smoothed as the renderer samples it: each channel between the two columns around.
            const float* left = &line[std::size_t(col.first) * 4];
            const float* right = &line[std::size_t(col.second) * 4];
            const float ga = left[3] + (right[3] - left[3]) * col.weight;
            if (ga <= 0) continue;
            // The gloss over the picture: what the picture and then the gloss give over anything under them.
            const float pa = out[3] / 255.0f;
            const float a = ga + pa * (1 - ga);
            for (int c = 0; c < 3; ++c) {
                const float gc = left[c] + (right[c] - left[c]) * col.weight;
                const float v = (gc * ga + out[c] * pa * (1 - ga)) / a;
                out[c] = static_cast<std::uint8_t>(std::min(255.0f, v + 0.5f));
            }
            out[3] = static_cast<std::uint8_t>(std::min(255.0f, a * 255 + 0.5f));
        }
    }
}

} // namespace velmi
