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
class AnimConverter {
public:
    static void convert(const std::vector<std::string>& urls, std::shared_ptr<AssetManager> assets,
                        std::function<void(std::shared_ptr<AnimBundle>)> onComplete);
};

} // namespace kite
