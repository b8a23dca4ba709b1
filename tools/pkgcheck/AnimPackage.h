#pragma once

#include "Report.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pkgcheck {

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
};

/// What a layer shows on one frame: the keyframe's symbol, instance name and transform.
struct Shown {
    std::string ref;
    std::string name;
    double x = 0, y = 0, scaleX = 1, scaleY = 1;
};

/// One animation package read from its folder (docs/animation-format.md), with the questions the package
/// check asks of it. Loading checks the description's form and its atlases.
///
///     auto pkg = AnimPackage::load(assets / "ui/1920x1080/main", report);
///     if (pkg && pkg->isMovie("main")) auto mcBg = pkg->instance("main", "mcBg", 1);
class AnimPackage {
public:
    static std::optional<AnimPackage> load(const std::filesystem::path& dir, Report& report);

    const std::string& name() const { return _name; }
    /// Where failures about this package are reported: "ui/1920x1080/main".
    const std::string& where() const { return _where; }

    bool has(const std::string& symbol) const { return _symbols.contains(symbol); }
    std::string type(const std::string& symbol) const;
    bool isMovie(const std::string& symbol) const { return type(symbol) == "movie"; }
    const nlohmann::json& symbol(const std::string& name) const { return _symbols.at(name); }
    /// Total frames of a movie: its `frames`, or the end of its longest layer.
    int frames(const std::string& movie) const;
    bool autoplay(const std::string& movie) const;
    /// The frame a label names in a movie, or 0.
    int labelFrame(const std::string& movie, const std::string& label) const;
    /// What the movie shows under instance name `name` on `frame`, if anything.
    std::optional<Shown> instance(const std::string& movie, const std::string& name, int frame) const;
    /// The refs one instance name shows over all its keyframes, and whether it covers every frame.
    std::vector<std::string> refsOf(const std::string& movie, const std::string& name,
                                    bool* everyFrame) const;
    /// The bounds of a symbol's drawing on frame 1 (movies: of their layers on `frame`), rotation ignored.
    Box bounds(const std::string& symbol, int frame = 1) const;
    /// Shown's bounds in its movie's space.
    Box bounds(const Shown& shown) const;

private:
    struct Keyframe {
        int first = 1, duration = 1;
        nlohmann::json data;
        std::string name;
    };
    std::vector<Keyframe> keyframes(const nlohmann::json& layer) const;
    static Shown shownOf(const Keyframe& k);
    void checkForm(Report& report);

    std::string _name, _where;
    std::map<std::string, nlohmann::json> _symbols;
    std::map<std::string, std::map<std::string, Box>> _atlases; // atlas -> region -> rectangle
};

} // namespace pkgcheck
