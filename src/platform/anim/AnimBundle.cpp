/*
 * Serves symbols out of three maps, one per kind, and makes a new display object for each create
 * call. A lookup that finds nothing gives nullptr, and dispose() relies on this: it empties the
 * maps, so later lookups miss without a check of _disposed.
 */
#include "platform/anim/AnimBundle.h"

#include "platform/anim/ImageSymbol.h"
#include "platform/anim/MovieClip.h"
#include "platform/anim/MovieSymbol.h"
#include "platform/anim/TextSymbol.h"
#include "platform/assets/AssetManager.h"

#include <algorithm>

namespace kite {

bool AnimBundle::hasSymbol(const std::string& name) const {
    return movies.count(name) || images.count(name) || texts.count(name);
}

std::vector<std::string> AnimBundle::symbolNames() const {
    std::vector<std::string> names;
    for (const auto& [name, s] : movies)
        names.push_back(name);
    for (const auto& [name, s] : images)
        names.push_back(name);
    for (const auto& [name, s] : texts)
        names.push_back(name);
    // Each map comes out in order, but the three runs one after another do not: movie "b" and
    // image "a" give b, a before the sort.
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<MovieClip> AnimBundle::createMovieClip(const std::string& name) const {
    auto it = movies.find(name);
    if (it == movies.end()) return nullptr;
    // Going through weak_from_this().lock() hands the clip a null bundle when no shared_ptr owns
    // this one, where shared_from_this() would throw.
    auto clip = std::make_shared<MovieClip>(weak_from_this().lock(), it->second);
    clip->setName(name);
    return clip;
}

std::shared_ptr<Image> AnimBundle::createImage(const std::string& name) const {
    auto it = images.find(name);
    return it == images.end() ? nullptr : it->second->create();
}

std::shared_ptr<TextField> AnimBundle::createTextField(const std::string& name) const {
    auto it = texts.find(name);
    return it == texts.end() ? nullptr : it->second->create();
}

std::shared_ptr<DisplayObject> AnimBundle::createDisplayObject(const std::string& name) const {
    // The order of tries decides only for a name present in several maps: the movie wins over the
    // image, and the image over the text.
    if (auto clip = createMovieClip(name)) return clip;
    if (auto image = createImage(name)) return image;
    return createTextField(name);
}

void AnimBundle::dispose() {
    movies.clear();
    images.clear();
    texts.clear();
    // Only dropped, not purged: images made earlier hold their textures and stay drawable.
    ownAssets.reset();
    _disposed = true;
}

} // namespace kite
