#pragma once

#include "platform/display/Geometry.h"
#include "platform/display/Texture.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kite {

/// Named regions of one texture, from a Sparrow/Starling atlas description:
///     <TextureAtlas imagePath="main_0.png">
///         <SubTexture name="btnYes" x="0" y="0" width="200" height="80"
///                     frameX="-2" frameY="-2" frameWidth="204" frameHeight="84"/>
///     </TextureAtlas>
/// `rotated="true"` regions are refused, and so are pages larger than MAX_PAGE_SIZE on a side and
/// regions that do not lie inside their page's pixels (the message names the region).
///
///     auto atlas = TextureAtlas::parse(xmlText, texture, &error);
///     auto yes = atlas->getTexture("btnYes");
class TextureAtlas {
public:
    /// One SubTexture: its pixel rectangle on the page and its optional trim frame.
    struct Region {
        std::string name;
        Rect region;
        std::optional<Rect> frame;
    };
    /// A description read without its texture (the asset manager reads it on a worker thread).
    struct Description {
        std::string imagePath;
        std::vector<Region> regions;
    };

    /// nullptr (and `error` set) when the description is not an atlas, holds a rotated or malformed
    /// region or one outside the texture, or the texture is missing or larger than MAX_PAGE_SIZE.
    static std::shared_ptr<TextureAtlas> parse(const std::string& xml, std::shared_ptr<Texture> texture,
                                               std::string* error = nullptr);
    /// The first half of parse: nothing (and `error` set) when `xml` is not a valid atlas description.
    static std::optional<Description> parseDescription(const std::string& xml, std::string* error = nullptr);
    /// The second half of parse: the regions of `description` on `texture`, with the same checks.
    static std::shared_ptr<TextureAtlas>
    create(const Description& description, std::shared_ptr<Texture> texture, std::string* error = nullptr);

    const std::shared_ptr<Texture>& texture() const { return _texture; }
    /// The region of that name, or nullptr.
    std::shared_ptr<Texture> getTexture(const std::string& name) const;
    /// Names in sorted order, those starting with `prefix` when one is given.
    std::vector<std::string> getNames(const std::string& prefix = "") const;
    /// The imagePath attribute of the description.
    const std::string& imagePath() const { return _imagePath; }

    /// Largest page side the engine creates or accepts.
    static constexpr int MAX_PAGE_SIZE = 2048;

private:
    TextureAtlas() = default;

    std::shared_ptr<Texture> _texture;
    std::string _imagePath;
    std::map<std::string, std::shared_ptr<Texture>> _regions;
};

} // namespace kite
