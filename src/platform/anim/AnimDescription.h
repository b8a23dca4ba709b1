#pragma once

#include "platform/anim/ImageSymbol.h"
#include "platform/anim/MovieSymbol.h"
#include "platform/anim/TextSymbol.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kite {

/// One package's JSON description (docs/animation-format.md), read and checked: its symbols with every
/// default filled in. References between symbols are checked by name here (each must name a symbol of
/// the same package) and linked later by AnimConverter, which also finds the images' atlas regions.
///
///     std::string why;
///     auto desc = AnimDescription::parse(*assets->getJson("main"), &why);
///     if (!desc) trace("main:", why);
struct AnimDescription {
    static constexpr const char* FORMAT = "kite-anim";
    static constexpr int VERSION = 1;
    /// Frame numbers and totals above this are refused (they would overflow the frame arithmetic).
    static constexpr int MAX_FRAMES = 1000000;

    double fps = 24;
    std::vector<std::string> atlases;
    std::map<std::string, std::shared_ptr<MovieSymbol>> movies;
    std::map<std::string, std::shared_ptr<ImageSymbol>> images;
    std::map<std::string, std::shared_ptr<TextSymbol>> texts;

    /// nullptr, with the reason in `error`, when `json` is not a valid description: wrong format or
    /// version, a missing or mistyped key, a value out of range, keyframes out of order or overlapping,
    /// a label on two frames, a reference to an unknown symbol, an image on an unlisted atlas. Unknown keys
    /// are ignored.
    static std::shared_ptr<AnimDescription> parse(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace kite
