/*
 * Picks the package folders out of a list of paths, merges the symbols their JSON describes into
 * one set and hands that set over as an AnimBundle. `convert` filters the paths and settles where
 * the assets come from, the caller's manager or one it makes itself, then posts a task to the
 * event loop that runs `build`. `build` reads package after package, gives the images their atlas
 * regions, refuses movies that contain themselves, and links references by name last. The list
 * behind `ownLoads` is the state that calls share: `convert` adds to it and `cancelLoads` empties
 * it.
 */
#include "platform/anim/AnimConverter.h"

#include "platform/anim/AnimDescription.h"
#include "platform/assets/AssetName.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace kite {

namespace fs = std::filesystem;

namespace {

// The symbols of the packages read so far. A name sits in at most one of the three maps, because
// `build` erases it from all of them before storing it. The pointers are to non-const symbols
// since `link` still has to write into the movies' keyframes.
struct Merged {
    std::map<std::string, std::shared_ptr<MovieSymbol>> movies;
    std::map<std::string, std::shared_ptr<ImageSymbol>> images;
    std::map<std::string, std::shared_ptr<TextSymbol>> texts;

    bool has(const std::string& name) const {
        return movies.count(name) || images.count(name) || texts.count(name);
    }
    void erase(const std::string& name) {
        movies.erase(name);
        images.erase(name);
        texts.erase(name);
    }
};

// "ui/main//" becomes "ui/main". The last character is never removed, so "/" stays "/" and an
// empty path stays empty.
std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

/// Judged by the path alone (and the file system where the entry exists).
bool namesFile(const std::string& path) {
    // With an error code the checks return false on failure instead of throwing, and the path's
    // extension then decides.
    std::error_code ec;
    if (fs::is_directory(path, ec)) return false;
    if (fs::is_regular_file(path, ec)) return true;
    return getExtensionFromUrl(path).has_value();
}

/// A movie that shows itself, directly or through others, would be built without end.
bool findCycle(const Merged& merged, std::string* error) {
    // A movie without a mark has not been reached yet. Visiting means it is on the current path,
    // so meeting it again closes a ring; Done means all below it was searched without finding one.
    // A movie shown twice by the same parent is therefore no ring: the second time it is Done and
    // is skipped.
    enum class Mark { Visiting, Done };
    std::map<const MovieSymbol*, Mark> marks;
    std::vector<std::string> path;
    std::function<bool(const MovieSymbol&)> visit = [&](const MovieSymbol& movie) -> bool {
        marks[&movie] = Mark::Visiting;
        path.push_back(movie.name);
        for (const auto& layer : movie.layers) {
            for (const auto& kf : layer.keyframes) {
                auto it = merged.movies.find(kf.ref);
                if (it == merged.movies.end()) continue;
                auto mark = marks.find(it->second.get());
                if (mark != marks.end() && mark->second == Mark::Visiting) {
                    std::string chain;
                    // The chain starts where the search began, which may lie outside the ring:
                    // with the path main, a, b and a reference to a, it reads "main > a > b > a".
                    for (const auto& n : path)
                        chain += n + " > ";
                    if (error) *error = "symbol \"" + kf.ref + "\" contains itself (" + chain + kf.ref + ")";
                    return true;
                }
                if (mark == marks.end() && visit(*it->second)) return true;
            }
        }
        path.pop_back();
        marks[&movie] = Mark::Done;
        return false;
    };
    // Each movie not yet reached starts a search of its own, so a ring that no other movie leads
    // to is found too.
    for (const auto& [name, movie] : merged.movies) {
        if (!marks.count(movie.get()) && visit(*movie)) return true;
    }
    return false;
}

// Resolves names against the merged set, so a keyframe of an earlier package gets the later
// package's symbol if that replaced its own. It must run after `findCycle`: linked movies own each
// other through shared pointers, and a ring of them would never be freed.
void link(Merged& merged) {
    for (auto& [name, movie] : merged.movies) {
        for (auto& layer : movie->layers) {
            for (auto& kf : layer.keyframes) {
                // At most one of the three ends up set; a reference that matches no symbol leaves
                // all three null.
                kf.movie.reset();
                kf.image.reset();
                kf.text.reset();
                if (auto m = merged.movies.find(kf.ref); m != merged.movies.end())
                    kf.movie = m->second;
                else if (auto i = merged.images.find(kf.ref); i != merged.images.end())
                    kf.image = i->second;
                else if (auto t = merged.texts.find(kf.ref); t != merged.texts.end())
                    kf.text = t->second;
            }
        }
    }
}

void fail(std::string* error, const std::string& why) {
    if (error) *error = why;
}

} // namespace

// All or nothing: the first package that fails ends the build with null. The order of `names`
// matters, as later packages win.
std::shared_ptr<AnimBundle> AnimConverter::build(const std::vector<std::string>& names,
                                                 const AssetManager& assets, std::string* error) {
    if (names.empty()) {
        fail(error, "no animation package given");
        return nullptr;
    }
    Merged merged;
    for (const std::string& name : names) {
        const std::string where = "package \"" + name + "\": ";
        auto json = assets.getJson(name);
        if (!json) {
            fail(error, where + "no description " + name + ".json is loaded");
            return nullptr;
        }
        std::string why;
        auto desc = AnimDescription::parse(*json, &why);
        if (!desc) {
            fail(error, where + why);
            return nullptr;
        }
        std::map<std::string, std::shared_ptr<TextureAtlas>> atlases;
        for (const std::string& atlasName : desc->atlases) {
            auto atlas = assets.getTextureAtlas(atlasName);
            if (!atlas) {
                fail(error, where + "atlas \"" + atlasName + "\" is not loaded (" + atlasName +
                                ".xml and its picture)");
                return nullptr;
            }
            atlases[atlasName] = atlas;
        }
        for (auto& [imageName, image] : desc->images) {
            // `at` finds its atlas because `parse` refuses an image on an unlisted atlas, and
            // every listed one was put in the map above.
            image->picture = atlases.at(image->atlas)->getTexture(image->texture);
            if (!image->picture) {
                fail(error, where + "symbol \"" + imageName + "\": atlas \"" + image->atlas +
                                "\" has no region \"" + image->texture + "\"");
                return nullptr;
            }
        }

        // Clears the name from all three kinds, not just the new symbol's. If an image "icon"
        // replaced a movie "icon" and the movie stayed, `link` would still pick the movie, which
        // it looks up first.
        auto replace = [&](const std::string& symbol) {
            if (!merged.has(symbol)) return;
            trace("AnimConverter: symbol", "\"" + symbol + "\"", "of package", "\"" + name + "\"",
                  "replaces the one of an earlier package");
            merged.erase(symbol);
        };
        for (auto& [symbol, movie] : desc->movies) {
            replace(symbol);
            merged.movies[symbol] = movie;
        }
        for (auto& [symbol, image] : desc->images) {
            replace(symbol);
            merged.images[symbol] = image;
        }
        for (auto& [symbol, text] : desc->texts) {
            replace(symbol);
            merged.texts[symbol] = text;
        }
    }
    // Checked on the merged set, so a ring in an earlier package is accepted when a later package
    // replaces one of its movies with an image.
    if (findCycle(merged, error)) return nullptr;
    link(merged);

    auto bundle = std::make_shared<AnimBundle>();
    for (auto& [name, movie] : merged.movies)
        bundle->movies[name] = movie;
    for (auto& [name, image] : merged.images)
        bundle->images[name] = image;
    for (auto& [name, text] : merged.texts)
        bundle->texts[name] = text;
    return bundle;
}

namespace {

// The managers of conversions that load their own package, while they load.
std::vector<std::weak_ptr<AssetManager>>& ownLoads() {
    // Weak pointers, so that being listed does not keep a manager and its textures alive once its
    // conversion is over.
    static std::vector<std::weak_ptr<AssetManager>> loads;
    return loads;
}

} // namespace

void AnimConverter::cancelLoads() {
    std::vector<std::weak_ptr<AssetManager>> loads;
    // The list is emptied before any manager is purged, so the loop walks a local copy that
    // nothing else can change.
    loads.swap(ownLoads());
    for (const auto& weak : loads)
        if (auto manager = weak.lock()) manager->purge(); // drops its callback, and so its hold on itself
}

void AnimConverter::convert(const std::vector<std::string>& urls, std::shared_ptr<AssetManager> assets,
                            std::function<void(std::shared_ptr<AnimBundle>)> onComplete) {
    std::vector<std::string> names;   // packages' base names
    std::vector<std::string> folders; // their folders, for loading them here
    std::string listed;
    for (const std::string& url : urls) {
        listed += (listed.empty() ? "" : ", ") + url;
        const std::string path = withoutTrailingSeparators(url);
        if (path.empty() || namesFile(path)) continue;
        auto name = getBasenameFromUrl(path);
        if (!name) continue;
        std::error_code ec;
        const bool isPackage = assets ? assets->getJson(*name) != nullptr
                                      : fs::is_regular_file(fs::path(path) / (*name + ".json"), ec);
        if (!isPackage) {
            trace("AnimConverter:", path, "is not an animation package folder, ignored");
            continue;
        }
        // The base name alone identifies a package: of "a/main" and "b/main", the first one
        // accepted is used.
        if (std::find(names.begin(), names.end(), *name) != names.end()) continue; // the same package again
        names.push_back(*name);
        folders.push_back(path);
    }
    if (names.empty()) {
        trace("AnimConverter: no animation package among", "[" + listed + "]",
              "- the conversion does not complete");
        return;
    }

    // Captures by value, because it runs after `convert` has returned. `own` says whether the
    // bundle must hold the manager; a caller's manager is left to the caller.
    auto finish = [names, onComplete = std::move(onComplete)](const std::shared_ptr<AssetManager>& from,
                                                              bool own) {
        std::string why;
        auto bundle = build(names, *from, &why);
        if (!bundle) {
            trace("AnimConverter:", why, "- the conversion does not complete");
            return;
        }
        if (own) bundle->ownAssets = from;
        if (onComplete) onComplete(bundle);
    };

    if (assets) {
        // The task holds the caller's manager until it has run.
        EventLoop::main().post([assets, finish] { finish(assets, false); });
        return;
    }
    // A package loaded here belongs to a screen that may stay alive off screen (an overlay): its pictures
    // keep their files, so that the screen can free their pixels meanwhile.
    AssetManager::Options options;
    options.picturesReleasable = true;
    auto own = std::make_shared<AssetManager>(options);
    // Entries of finished conversions are dropped here, so the list does not grow with every call.
    std::erase_if(ownLoads(), [](const std::weak_ptr<AssetManager>& w) { return w.expired(); });
    ownLoads().push_back(own);
    own->enqueue(folders);
    // The manager drops its progress callback after the report of 1, which ends this self-reference.
    own->loadQueue([own, finish](double ratio) {
        if (ratio < 1) return;
        // Posted rather than called, so that `build` and the caller's callback run outside the
        // manager's own progress report. The task holds the manager, which loses its hold on
        // itself after this report.
        EventLoop::main().post([own, finish] { finish(own, true); });
    });
}

} // namespace kite
