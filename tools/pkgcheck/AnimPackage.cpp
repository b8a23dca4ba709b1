/*
 * Reads an animation package's JSON description and texture atlases into lookup maps, then answers
 * geometry and timeline questions from them. load() fills the symbol and region maps and runs
 * checkForm() last, because that check looks names up in both. The queries are read-only and walk
 * a movie's layers through keyframes(), which turns the stored keyframes into explicit frame
 * ranges. The two bounds() overloads call each other, so a movie's box is built from the boxes of
 * the symbols it shows.
 */
#include "AnimPackage.h"
#include "Media.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>

namespace pkgcheck {

namespace {

// The longest page side allowed, in pixels; the failure text in load() spells the number out
// separately, so the two must change together.
constexpr int MAX_PAGE = 2048;

// Falls back separately for each element, so a scale of [2] gives scaleX 2 and scaleY 1.
double number(const nlohmann::json& value, size_t index, double fallback) {
    return value.is_array() && value.size() > index && value[index].is_number() ? value[index].get<double>()
                                                                                : fallback;
}

// An empty box adds nothing to the union; otherwise a default box at 0,0 would stretch the result
// to the origin. For example, {0,0,10,10} and {20,5,10,10} give {0,0,30,15}.
Box unite(const Box& a, const Box& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

} // namespace

// A keyframe without loc sits at 0,0, and one without scale is drawn at its own size.
Shown AnimPackage::shownOf(const Keyframe& k) {
    const auto& d = k.data;
    auto loc = d.value("loc", nlohmann::json::array()), scale = d.value("scale", nlohmann::json::array());
    return Shown{d.value("ref", ""), k.name, number(loc, 0, 0), number(loc, 1, 0), number(scale, 0, 1),
                 number(scale, 1, 1)};
}

// A missing or malformed description ends loading with nullopt. Problems in atlases and symbols
// are only reported, so a returned package may still have failures in the report.
std::optional<AnimPackage> AnimPackage::load(const std::filesystem::path& dir, Report& report) {
    AnimPackage pkg;
    // The folder's own name is also the name of its JSON file, so dir must not end in a separator:
    // filename() would then be empty. A folder ending in ui/1920x1080/main gives the name "main"
    // and reads main.json.
    pkg._name = dir.filename().string();
    pkg._where = dir.parent_path().parent_path().filename().string() + "/" +
                 dir.parent_path().filename().string() + "/" + pkg._name;
    std::ifstream file(dir / (pkg._name + ".json"));
    if (!report.expect(bool(file), pkg._where, "has no " + pkg._name + ".json")) return std::nullopt;
    // With exceptions turned off, a syntax error yields a discarded value, which is not an object
    // and so fails the next check.
    nlohmann::json doc = nlohmann::json::parse(file, nullptr, false);
    if (!report.expect(doc.is_object(), pkg._where, "description is not JSON")) return std::nullopt;
    if (!report.expect(doc.value("format", "") == "kite-anim" && doc.value("version", 0) == 1, pkg._where,
                       "description is not kite-anim version 1"))
        return std::nullopt;
    if (!report.expect(doc.contains("symbols") && doc["symbols"].is_object(), pkg._where, "has no symbols"))
        return std::nullopt;
    for (auto& [name, sym] : doc["symbols"].items())
        pkg._symbols[name] = sym;

    // A package without an atlases list simply has no regions. An atlas that fails below is
    // skipped without an entry in the map, so image symbols that use it are reported again by
    // checkForm().
    for (const auto& atlasName : doc.value("atlases", nlohmann::json::array())) {
        std::string atlas = atlasName.get<std::string>();
        std::string where = pkg._where + "/" + atlas;
        pugi::xml_document xml;
        if (!report.expect(bool(xml.load_file((dir / (atlas + ".xml")).c_str())), where,
                           "atlas description missing"))
            continue;
        pugi::xml_node root = xml.child("TextureAtlas");
        if (!report.expect(bool(root), where, "atlas description has no TextureAtlas root")) continue;
        std::string error;
        auto page = decodePicture(dir / root.attribute("imagePath").value(), &error);
        if (!report.expect(bool(page), where,
                           "atlas page " + std::string(root.attribute("imagePath").value()) + " " + error))
            continue;
        // An oversized page is reported but its regions are still read, so that symbols using them
        // do not fail as well.
        report.expect(page->width <= MAX_PAGE && page->height <= MAX_PAGE, where,
                      "atlas page is " + std::to_string(page->width) + " x " + std::to_string(page->height) +
                          ", larger than 2048 x 2048");
        auto& regions = pkg._atlases[atlas];
        for (pugi::xml_node sub : root.children("SubTexture")) {
            Box r{sub.attribute("x").as_double(), sub.attribute("y").as_double(),
                  sub.attribute("width").as_double(), sub.attribute("height").as_double()};
            std::string region = sub.attribute("name").value();
            report.expect(!sub.attribute("rotated").as_bool(), where, "region " + region + " is rotated");
            // A region may touch the page's edge: x 1948 with width 100 ends at exactly 2048 and
            // fits a page 2048 wide.
            report.expect(r.x >= 0 && r.y >= 0 && r.right() <= page->width && r.bottom() <= page->height,
                          where, "region " + region + " lies outside its page");
            // The region is kept even when a check above failed, and a repeated name replaces the
            // earlier rectangle.
            regions[region] = r;
        }
    }
    pkg.checkForm(report);
    return pkg;
}

// Checks that what the symbols refer to exists: an image needs its atlas region, and a movie's
// keyframes need their symbols. A failure does not stop the loop, so one run reports the problems
// of all symbols.
void AnimPackage::checkForm(Report& report) {
    for (const auto& [name, sym] : _symbols) {
        std::string type = sym.value("type", "");
        std::string where = _where + " symbol " + name;
        if (type == "image") {
            std::string atlas = sym.value("atlas", ""), texture = sym.value("texture", "");
            // The contains() test comes first because indexing the map with an unknown atlas would
            // insert an empty entry.
            report.expect(_atlases.contains(atlas) && _atlases[atlas].contains(texture), where,
                          "has no region " + texture + " in atlas " + atlas);
        } else if (type == "movie") {
            if (!report.expect(sym.contains("layers") && sym["layers"].is_array(), where, "has no layers"))
                continue;
            for (const auto& layer : sym["layers"])
                for (const Keyframe& k : keyframes(layer)) {
                    // A keyframe without a ref is valid and shows nothing.
                    std::string ref = k.data.value("ref", "");
                    report.expect(ref.empty() || _symbols.contains(ref), where,
                                  "shows a missing symbol " + ref);
                }
        } else {
            report.expect(type == "text", where, "has an unknown type \"" + type + "\"");
        }
    }
}

// An unknown symbol and one without a type both give "", so isMovie() is false for both. The movie
// queries rely on this: once isMovie() holds, _symbols.at() cannot throw.
std::string AnimPackage::type(const std::string& symbol) const {
    auto it = _symbols.find(symbol);
    return it == _symbols.end() ? "" : it->second.value("type", "");
}

// Gives every keyframe a first frame, a duration and a name. A keyframe without a frame number
// starts where the previous one ended: durations 5 and 1, then frame 10 with duration 2, cover
// frames 1-5, 6 and 10-11, leaving 7-9 without a keyframe.
std::vector<AnimPackage::Keyframe> AnimPackage::keyframes(const nlohmann::json& layer) const {
    std::vector<Keyframe> list;
    int next = 1;
    std::string layerName = layer.value("name", "");
    for (const auto& k : layer.value("keyframes", nlohmann::json::array())) {
        Keyframe kf;
        kf.first = k.value("frame", next);
        kf.duration = k.value("duration", 1);
        kf.data = k;
        // An instance is named by its keyframe if that has a name, otherwise by its layer.
        kf.name = k.value("name", layerName);
        next = kf.first + kf.duration;
        list.push_back(std::move(kf));
    }
    return list;
}

int AnimPackage::frames(const std::string& movie) const {
    if (!isMovie(movie)) return 0;
    const auto& sym = _symbols.at(movie);
    int end = 0;
    for (const auto& layer : sym["layers"])
        for (const Keyframe& k : keyframes(layer))
            end = std::max(end, k.first + k.duration - 1);
    // The larger value wins: a keyframe at 10 lasting 3 ends on 12, so a declared 10 gives 12
    // frames and a declared 20 gives 20.
    return std::max(end, sym.value("frames", 0));
}

bool AnimPackage::autoplay(const std::string& movie) const {
    return isMovie(movie) && _symbols.at(movie).value("autoplay", true);
}

// The search goes layer by layer, so if a label is used twice the earlier layer wins, even when
// its frame is later.
int AnimPackage::labelFrame(const std::string& movie, const std::string& label) const {
    if (!isMovie(movie)) return 0;
    for (const auto& layer : _symbols.at(movie)["layers"])
        for (const Keyframe& k : keyframes(layer))
            if (k.data.value("label", "") == label) return k.first;
    return 0;
}

std::optional<Shown> AnimPackage::instance(const std::string& movie, const std::string& name,
                                           int frame) const {
    if (!isMovie(movie)) return std::nullopt;
    for (const auto& layer : _symbols.at(movie)["layers"])
        for (const Keyframe& k : keyframes(layer)) {
            // The range is half-open: first 4 with duration 3 matches frames 4, 5 and 6. A
            // keyframe without a ref is passed over, so a later layer with the same name can still
            // answer.
            if (k.name != name || frame < k.first || frame >= k.first + k.duration || !k.data.contains("ref"))
                continue;
            return shownOf(k);
        }
    return std::nullopt;
}

std::vector<std::string> AnimPackage::refsOf(const std::string& movie, const std::string& name,
                                             bool* everyFrame) const {
    std::vector<std::string> refs;
    // Indexed by frame number, so slot 0 is unused; a symbol that is not a movie has 0 frames and
    // leaves just that slot.
    std::vector<bool> covered(size_t(frames(movie)) + 1, false);
    if (isMovie(movie))
        for (const auto& layer : _symbols.at(movie)["layers"])
            for (const Keyframe& k : keyframes(layer)) {
                if (k.name != name || !k.data.contains("ref")) continue;
                std::string ref = k.data["ref"].get<std::string>();
                // Keeps the refs unique and in the order they are first met.
                if (std::find(refs.begin(), refs.end(), ref) == refs.end()) refs.push_back(ref);
                for (int f = k.first; f < k.first + k.duration && f < int(covered.size()); ++f)
                    covered[size_t(f)] = true;
            }
    // The pointer may be null when the caller needs only the refs. The size test is needed because
    // all_of is true for an empty range, which would report a movie without frames as covered.
    if (everyFrame)
        *everyFrame =
            covered.size() > 1 && std::all_of(covered.begin() + 1, covered.end(), [](bool c) { return c; });
    return refs;
}

Box AnimPackage::bounds(const std::string& symbol, int frame) const {
    std::string t = type(symbol);
    // The conditional yields a temporary copy, which the const reference keeps alive until the
    // function returns. For an unknown symbol it is a null value that no branch below reads.
    const auto& sym = t.empty() ? nlohmann::json() : _symbols.at(symbol);
    if (t == "image") {
        auto atlas = _atlases.find(sym.value("atlas", ""));
        if (atlas == _atlases.end()) return {};
        auto region = atlas->second.find(sym.value("texture", ""));
        if (region == atlas->second.end()) return {};
        auto pivot = sym.value("pivot", nlohmann::json::array());
        // The pivot lies on the symbol's origin, so a 100 x 50 region with pivot 10,20 gives
        // {-10,-20,100,50}.
        return {-number(pivot, 0, 0), -number(pivot, 1, 0), region->second.width, region->second.height};
    }
    if (t == "text") return {0, 0, sym.value("width", 0.0), sym.value("height", 0.0)};
    Box all;
    if (t == "movie")
        for (const auto& layer : sym["layers"])
            for (const Keyframe& k : keyframes(layer))
                if (frame >= k.first && frame < k.first + k.duration && k.data.contains("ref"))
                    all = unite(all, bounds(shownOf(k)));
    return all;
}

// A negative scale swaps the edges, hence the min and abs. With x 100, scaleX -1 and an inner box
// from -10 to 30, the edges fall on 110 and 70, giving x 70 and width 40.
Box AnimPackage::bounds(const Shown& shown) const {
    Box inner = bounds(shown.ref);
    double x1 = shown.x + inner.x * shown.scaleX, x2 = shown.x + inner.right() * shown.scaleX;
    double y1 = shown.y + inner.y * shown.scaleY, y2 = shown.y + inner.bottom() * shown.scaleY;
    return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

} // namespace pkgcheck
