#pragma once

// What the animation fuzz target does with one input, shared with the test that replays its seeds and
// the inputs it once failed on: the bytes are read as an animation package's JSON description (a
// UTF-8 byte-order mark allowed, as the asset manager reads it), checked, linked into a bundle when it
// needs no atlas, and every movie of the bundle is made into a clip and played through its frames. A
// check returns false when a property fails.

#include "platform/anim/AnimBundle.h"
#include "platform/anim/AnimConverter.h"
#include "platform/anim/AnimDescription.h"
#include "platform/anim/MovieClip.h"
#include "platform/assets/AssetManager.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace kite::fuzz {

inline bool checkAnimation(std::span<const std::uint8_t> input) {
    std::size_t skip = input.size() >= 3 && input[0] == 0xef && input[1] == 0xbb && input[2] == 0xbf ? 3 : 0;
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(input.begin() + static_cast<std::ptrdiff_t>(skip), input.end());
    } catch (const nlohmann::json::exception&) {
        return true;
    }
    std::string error;
    auto description = AnimDescription::parse(json, &error);
    if (!description) return !error.empty();
    if (!description->atlases.empty()) return true; // the regions would come from atlas pictures

    AssetManager assets;
    assets.addJson("anim", json);
    auto bundle = AnimConverter::build({"anim"}, assets, &error);
    if (!bundle) return !error.empty();
    for (const auto& [name, movie] : description->movies) {
        auto clip = bundle->createMovieClip(name);
        if (!clip) return false;
        for (int i = 0; i < 64 && i < clip->totalFrames(); ++i)
            clip->gotoAndStop(i + 1);
    }
    return true;
}

} // namespace kite::fuzz
