#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/display/Image.h"
#include "platform/display/TextField.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kite {

class AssetManager;
class MovieClip;
struct MovieSymbol;
struct ImageSymbol;
struct TextSymbol;

/// The converted form of one or more animation packages: symbols by name, each able to make new
/// display objects. Made by AnimConverter. Objects it makes keep it (and so its textures) alive.
///
///     auto root = bundle->createMovieClip("main");
///     auto frame = bundle->createMovieClip("CardBg");
class AnimBundle : public std::enable_shared_from_this<AnimBundle> {
public:
    bool hasSymbol(const std::string& name) const;
    std::vector<std::string> symbolNames() const;

    /// nullptr when there is no movie symbol of that name (or the bundle was disposed). The new clip
    /// is named after the symbol, shows frame 1 and plays when the symbol says autoplay.
    std::shared_ptr<MovieClip> createMovieClip(const std::string& name) const;
    /// nullptr when there is no image symbol of that name.
    std::shared_ptr<Image> createImage(const std::string& name) const;
    /// nullptr when there is no text symbol of that name.
    std::shared_ptr<TextField> createTextField(const std::string& name) const;
    /// Whatever kind the symbol is; nullptr for an unknown name.
    std::shared_ptr<DisplayObject> createDisplayObject(const std::string& name) const;

    /// Drops every symbol and texture reference; objects made earlier stay drawable.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Filled by the converter.
    std::map<std::string, std::shared_ptr<const MovieSymbol>> movies;
    std::map<std::string, std::shared_ptr<const ImageSymbol>> images;
    std::map<std::string, std::shared_ptr<const TextSymbol>> texts;
    /// The converter's own asset manager when it loaded the packages itself (it holds the textures).
    std::shared_ptr<AssetManager> ownAssets;

private:
    bool _disposed = false;
};

} // namespace kite
