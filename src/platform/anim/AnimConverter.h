#pragma once

#include "platform/anim/AnimBundle.h"
#include "platform/assets/AssetManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kite {

/// Turns animation packages (docs/animation-format.md) into an AnimBundle.
///
/// Each entry of `urls` that is a package folder (the folder X holding X.json) takes part; other entries
/// are ignored. With an asset manager, the descriptions and atlases are taken from it by name (it must
/// have loaded the folders); without one, the converter loads the folders itself. Completion is
/// asynchronous, on the loop thread. A missing or broken package never completes: the reason is traced.
///
///     AnimConverter::convert({appFile("assets/ui/{0}/loading")}, nullptr,
///                            [](std::shared_ptr<AnimBundle> b) { root = b->createMovieClip("loading"); });
///
/// Which entries are packages: an entry that names a file (an existing file, or a path whose last
/// segment has an extension and is not a folder) never is. With an asset manager, an entry is a package
/// when the manager holds a JSON document named after the entry's base name; without one, when the folder
/// holds that JSON file. No package at all among the entries counts as a missing package. Several
/// packages make one bundle; a symbol name given twice is the later package's, with a trace.
class AnimConverter {
public:
    static void convert(const std::vector<std::string>& urls, std::shared_ptr<AssetManager> assets,
                        std::function<void(std::shared_ptr<AnimBundle>)> onComplete);
    /// Cancels every conversion still loading its own package (none of them completes). A program that
    /// ends while one loads calls this on its way out: the load's manager holds itself until it ends.
    static void cancelLoads();

    /// The synchronous core of convert: the bundle of the packages `names` (their base names) already
    /// loaded into `assets`, or nullptr with the reason in `error`.
    static std::shared_ptr<AnimBundle> build(const std::vector<std::string>& names,
                                             const AssetManager& assets, std::string* error = nullptr);
};

} // namespace kite
