/*
 * Turns one package's JSON into checked symbol structs, or into one error text. `parse` checks the
 * header, reads the package-wide frame rate and atlas names, then hands each symbol to the reader
 * for its type, which leans on those two values. The small typed readers fill in a default when a
 * key is absent and call `refuse` when a value is wrong. That throws `Refused` up to `parse`, so
 * the first problem found ends the whole read and no partial description gets out. References
 * between symbols are checked last, once every name is known.
 */
#include "platform/anim/AnimDescription.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>

namespace kite {

namespace {

using nlohmann::json;

/// A broken description; caught in parse() and turned into its error text.
struct Refused {
    // The complete message, place included; `parse` copies it to the caller as it stands.
    std::string why;
};

// Never returns, so callers use the checked value on the next line without an else. An empty
// `where` marks a fault of the package as a whole and leaves out the prefix.
[[noreturn]] void refuse(const std::string& where, const std::string& what) {
    throw Refused{where.empty() ? what : where + ": " + what};
}

std::string inQuotes(const std::string& s) {
    return "\"" + s + "\"";
}

// The result points into `obj` and lasts only as long as the document does. A key holding JSON
// null counts as present, so it fails the caller's type check instead of taking the default.
const json* member(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// The fallback is returned unchecked; only a value from the document is tested for type and
// finiteness.
double number(const json& obj, const char* key, double fallback, const std::string& where) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_number() || !std::isfinite(v->get<double>()))
        refuse(where, inQuotes(key) + " must be a number");
    return v->get<double>();
}

// Unlike in `number`, the fallback has to pass the test too, so a caller that passes 0 must make
// sure the key is there.
double positive(const json& obj, const char* key, double fallback, const std::string& where) {
    double v = number(obj, key, fallback, where);
    if (!(v > 0)) refuse(where, inQuotes(key) + " must be greater than 0");
    return v;
}

// Accepts a whole number however it is written: 24.0 reads as 24, while 2.5 is refused. The range
// applies only to a given value; an absent key returns `fallback` even when it lies outside `min`
// to `max`.
int integer(const json& obj, const char* key, int fallback, int min, int max, const std::string& where) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_number()) refuse(where, inQuotes(key) + " must be a whole number");
    const double d = v->get<double>();
    if (!std::isfinite(d) || d != std::floor(d)) refuse(where, inQuotes(key) + " must be a whole number");
    // Compared as doubles before the cast, because converting a double that does not fit an int is
    // undefined.
    if (d < min || d > max)
        refuse(where, inQuotes(key) + " must be from " + std::to_string(min) + " to " + std::to_string(max));
    return static_cast<int>(d);
}

bool boolean(const json& obj, const char* key, bool fallback, const std::string& where) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_boolean()) refuse(where, inQuotes(key) + " must be true or false");
    return v->get<bool>();
}

std::string text(const json& obj, const char* key, const std::string& fallback, const std::string& where) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_string()) refuse(where, inQuotes(key) + " must be a string");
    return v->get<std::string>();
}

// Tests for presence first, so that a missing key and an empty string get different messages.
std::string requiredText(const json& obj, const char* key, const std::string& where) {
    if (!member(obj, key)) refuse(where, inQuotes(key) + " is missing");
    std::string v = text(obj, key, "", where);
    if (v.empty()) refuse(where, inQuotes(key) + " must not be empty");
    return v;
}

/// `[a, b]`, or the fallback when the key is absent.
std::pair<double, double> pair(const json& obj, const char* key, std::pair<double, double> fallback,
                               const std::string& where) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number() ||
        !std::isfinite((*v)[0].get<double>()) || !std::isfinite((*v)[1].get<double>()))
        refuse(where, inQuotes(key) + " must be a pair of numbers [a, b]");
    return {(*v)[0].get<double>(), (*v)[1].get<double>()};
}

// Takes either form of the same colour: "#ff8000" and 16744448 give one value. An absent key means
// black.
std::uint32_t colour(const json& obj, const char* key, const std::string& where) {
    const json* v = member(obj, key);
    if (!v) return 0x000000;
    if (v->is_number()) {
        // A number that fails the test below is not refused here; it falls through to the shared
        // refusal at the end.
        const double d = v->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && d >= 0 && d <= 0xffffff)
            return static_cast<std::uint32_t>(d);
    } else if (v->is_string()) {
        const std::string s = v->get<std::string>();
        // Exactly six hex digits after the '#' are required, so the `stoul` call can neither throw
        // nor stop early at a stray character.
        if (s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            }))
            return static_cast<std::uint32_t>(std::stoul(s.substr(1), nullptr, 16));
    }
    refuse(where, inQuotes(key) + " must be \"#rrggbb\" or an integer from 0 to 16777215");
}

std::string symbolWhere(const std::string& name) {
    return "symbol " + inQuotes(name);
}

// `firstFree` is the frame just after the previous keyframe of the layer, or 1 for the first. It
// doubles as the default for "frame", so keyframes without one follow each other directly: after
// one covering frames 1 to 10, the next starts at 11.
MovieSymbol::Keyframe parseKeyframe(const json& k, const MovieSymbol::Layer& layer, int firstFree,
                                    const std::string& where) {
    if (!k.is_object()) refuse(where, "must be an object");
    MovieSymbol::Keyframe kf;
    kf.frame = integer(k, "frame", firstFree, 1, AnimDescription::MAX_FRAMES, where);
    if (kf.frame < firstFree) {
        // `back()` has an element here: the frame is at least 1, so it can be below `firstFree`
        // only after an earlier keyframe was added to the layer.
        const auto& prev = layer.keyframes.back();
        refuse(where, "frame " + std::to_string(kf.frame) + " overlaps the keyframe before it (frames " +
                          std::to_string(prev.frame) + " to " + std::to_string(prev.end()) +
                          "); keyframes must be in ascending order and must not overlap");
    }
    kf.duration = integer(k, "duration", 1, 1, AnimDescription::MAX_FRAMES, where);
    // Also catches a defaulted start past the limit, which `integer` lets through: after a
    // keyframe ending at 1000000 the default is 1000001. Start and duration are both bounded by
    // then, so their sum fits an int.
    if (kf.end() > AnimDescription::MAX_FRAMES)
        refuse(where, "ends after frame " + std::to_string(AnimDescription::MAX_FRAMES));
    // Empty means the layer shows nothing during this keyframe. Whether a given name exists is
    // checked by `parse` after all symbols are read.
    kf.ref = text(k, "ref", "", where);
    kf.name = text(k, "name", layer.name, where);
    std::tie(kf.x, kf.y) = pair(k, "loc", {0, 0}, where);
    std::tie(kf.scaleX, kf.scaleY) = pair(k, "scale", {1, 1}, where);
    kf.rotation = number(k, "rotation", 0, where);
    kf.alpha = number(k, "alpha", 1, where);
    if (kf.alpha < 0 || kf.alpha > 1) refuse(where, "\"alpha\" must be from 0 to 1");
    kf.visible = boolean(k, "visible", true, where);
    kf.tweened = boolean(k, "tweened", false, where);
    kf.label = text(k, "label", "", where);
    // An absent label also reads as empty, so the key itself is looked up to refuse only one that
    // was written out as "".
    if (member(k, "label") && kf.label.empty()) refuse(where, "\"label\" must not be empty");
    return kf;
}

// `packageFps` applies when the movie gives no rate of its own. Layers are read before the total,
// because the default length comes from the longest layer.
std::shared_ptr<MovieSymbol> parseMovie(const std::string& name, const json& s, double packageFps) {
    const std::string where = symbolWhere(name);
    auto movie = std::make_shared<MovieSymbol>();
    movie->name = name;
    movie->fps = positive(s, "fps", packageFps, where);
    movie->loop = boolean(s, "loop", true, where);
    movie->autoplay = boolean(s, "autoplay", true, where);

    const json* layers = member(s, "layers");
    if (!layers) refuse(where, "\"layers\" is missing");
    if (!layers->is_array()) refuse(where, "\"layers\" must be an array");
    int longest = 0;
    // Shared by all layers of the movie: two layers may repeat a label on the same frame, but not
    // on different ones.
    std::map<std::string, int> labelFrames;
    for (std::size_t li = 0; li < layers->size(); ++li) {
        const json& l = (*layers)[li];
        std::string layerWhere = where + ", layer " + std::to_string(li + 1);
        if (!l.is_object()) refuse(layerWhere, "must be an object");
        MovieSymbol::Layer layer;
        layer.name = text(l, "name", "", layerWhere);
        if (!layer.name.empty()) layerWhere = where + ", layer " + inQuotes(layer.name);
        const json* keyframes = member(l, "keyframes");
        if (!keyframes) refuse(layerWhere, "\"keyframes\" is missing");
        if (!keyframes->is_array()) refuse(layerWhere, "\"keyframes\" must be an array");
        int firstFree = 1;
        for (std::size_t ki = 0; ki < keyframes->size(); ++ki) {
            const std::string kfWhere = layerWhere + ", keyframe " + std::to_string(ki + 1);
            MovieSymbol::Keyframe kf = parseKeyframe((*keyframes)[ki], layer, firstFree, kfWhere);
            if (!kf.label.empty()) {
                // `emplace` keeps an existing entry, so when nothing was added `it` holds the
                // frame the label was first given.
                auto [it, added] = labelFrames.emplace(kf.label, kf.frame);
                if (!added && it->second != kf.frame)
                    refuse(kfWhere, "label " + inQuotes(kf.label) + " already names frame " +
                                        std::to_string(it->second) + "; a label names one frame");
            }
            firstFree = kf.end() + 1;
            layer.keyframes.push_back(std::move(kf));
        }
        // The last frame this layer covers; a layer without keyframes gives 0.
        longest = std::max(longest, firstFree - 1);
        movie->layers.push_back(std::move(layer));
    }
    // At least one frame even for an empty movie, since MovieClip clamps its jumps between 1 and
    // this total. With layers ending at 10 and 24 the default is 24; a given 30 is kept and a
    // given 20 is refused.
    movie->frames = integer(s, "frames", std::max(1, longest), 1, AnimDescription::MAX_FRAMES, where);
    if (movie->frames < longest)
        refuse(where, "\"frames\" is " + std::to_string(movie->frames) + " but a layer lasts to frame " +
                          std::to_string(longest));
    for (const auto& [label, frame] : labelFrames)
        movie->labels.push_back({label, frame});
    // MovieClip::currentLabel stops at the first label beyond the current frame, so it needs this
    // order. Labels on the same frame stay in the map's name order.
    std::stable_sort(movie->labels.begin(), movie->labels.end(),
                     [](const FrameLabel& a, const FrameLabel& b) { return a.frame < b.frame; });
    return movie;
}

// Checks the atlas name only against the package's own list. Whether that atlas holds the region
// is not tested, and `picture` stays unset for the converter to fill.
std::shared_ptr<ImageSymbol> parseImage(const std::string& name, const json& s,
                                        const std::vector<std::string>& atlases) {
    const std::string where = symbolWhere(name);
    auto image = std::make_shared<ImageSymbol>();
    image->name = name;
    image->atlas = requiredText(s, "atlas", where);
    if (std::find(atlases.begin(), atlases.end(), image->atlas) == atlases.end())
        refuse(where, "atlas " + inQuotes(image->atlas) + " is not among the package's \"atlases\"");
    image->texture = requiredText(s, "texture", where);
    std::tie(image->pivotX, image->pivotY) = pair(s, "pivot", {0, 0}, where);
    return image;
}

std::shared_ptr<TextSymbol> parseText(const std::string& name, const json& s) {
    const std::string where = symbolWhere(name);
    auto field = std::make_shared<TextSymbol>();
    field->name = name;
    // Sizes have no default. Testing for the keys first keeps the 0 fallbacks below from being
    // used and reported as a bad value.
    if (!member(s, "width")) refuse(where, "\"width\" is missing");
    if (!member(s, "height")) refuse(where, "\"height\" is missing");
    field->width = positive(s, "width", 0, where);
    field->height = positive(s, "height", 0, where);
    field->size = positive(s, "size", 24, where);
    field->color = colour(s, "color", where);
    field->bold = boolean(s, "bold", false, where);
    const std::string align = text(s, "align", "left", where);
    if (align == "left")
        field->align = HAlign::Left;
    else if (align == "center")
        field->align = HAlign::Center;
    else if (align == "right")
        field->align = HAlign::Right;
    else
        refuse(where, "\"align\" must be \"left\", \"center\" or \"right\"");
    const std::string valign = text(s, "valign", "top", where);
    if (valign == "top")
        field->valign = VAlign::Top;
    else if (valign == "center")
        field->valign = VAlign::Center;
    else if (valign == "bottom")
        field->valign = VAlign::Bottom;
    else
        refuse(where, "\"valign\" must be \"top\", \"center\" or \"bottom\"");
    field->text = text(s, "text", "", where);
    field->font = text(s, "font", "", where);
    return field;
}

std::string jsonType(const json& v) {
    return v.type_name();
}

} // namespace

std::shared_ptr<AnimDescription> AnimDescription::parse(const nlohmann::json& root, std::string* error) {
    try {
        if (!root.is_object()) refuse("", "the description must be a JSON object, not " + jsonType(root));
        const json* format = member(root, "format");
        if (!format || !format->is_string() || format->get<std::string>() != FORMAT)
            refuse("", std::string("\"format\" must be \"") + FORMAT + "\"");
        const json* version = member(root, "version");
        // Compared as a double, so 1.0 passes as version 1 and 1.5 does not.
        if (!version || !version->is_number() || version->get<double>() != VERSION)
            refuse("", "\"version\" must be " + std::to_string(VERSION));

        auto desc = std::make_shared<AnimDescription>();
        desc->fps = positive(root, "fps", 24, "");
        // Without this key the list stays empty, and then any image symbol is refused.
        if (const json* atlases = member(root, "atlases")) {
            if (!atlases->is_array()) refuse("", "\"atlases\" must be an array of names");
            for (const json& a : *atlases) {
                if (!a.is_string() || a.get<std::string>().empty())
                    refuse("", "\"atlases\" must be an array of names");
                desc->atlases.push_back(a.get<std::string>());
            }
        }
        const json* symbols = member(root, "symbols");
        if (!symbols) refuse("", "\"symbols\" is missing");
        if (!symbols->is_object()) refuse("", "\"symbols\" must be an object");

        for (const auto& [name, s] : symbols->items()) {
            const std::string where = symbolWhere(name);
            if (name.empty()) refuse("", "a symbol name must not be empty");
            if (!s.is_object()) refuse(where, "must be an object");
            // A missing type and an empty one both arrive as "" and get the same message at the
            // end of the chain.
            const std::string type = text(s, "type", "", where);
            if (type == "movie")
                desc->movies[name] = parseMovie(name, s, desc->fps);
            else if (type == "image")
                desc->images[name] = parseImage(name, s, desc->atlases);
            else if (type == "text")
                desc->texts[name] = parseText(name, s);
            else if (type.empty())
                refuse(where, "\"type\" is missing");
            else
                refuse(where, "unknown type " + inQuotes(type) + " (movie, image or text)");
        }

        // Every reference names a symbol of this package.
        for (const auto& [name, movie] : desc->movies) {
            // A separate pass, so a keyframe may name a symbol that is read after its own movie.
            // The three maps are searched together, because a keyframe can show a symbol of any
            // type.
            for (const auto& layer : movie->layers) {
                for (std::size_t k = 0; k < layer.keyframes.size(); ++k) {
                    const std::string& ref = layer.keyframes[k].ref;
                    if (ref.empty() || desc->movies.count(ref) || desc->images.count(ref) ||
                        desc->texts.count(ref))
                        continue;
                    refuse(symbolWhere(name) + ", layer " + inQuotes(layer.name) + ", keyframe " +
                               std::to_string(k + 1),
                           "unknown symbol " + inQuotes(ref));
                }
            }
        }
        return desc;
    } catch (const Refused& r) {
        if (error) *error = r.why;
    } catch (const nlohmann::json::exception& e) {
        // Not expected after the type checks above; reported rather than thrown all the same.
        if (error) *error = std::string("unreadable description: ") + e.what();
    }
    // Reached only after a failure; `error` is left untouched on success.
    return nullptr;
}

} // namespace kite
