#pragma once

#include "platform/display/Texture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kite {

/// Named regions of one texture, from a Sparrow/Starling atlas description:
///     <TextureAtlas imagePath="main_0.png">
///         <SubTexture name="btnYes" x="0" y="0" width="200" height="80"
///                     frameX="-2" frameY="-2" frameWidth="204" frameHeight="84"/>
///     </TextureAtlas>
/// `rotated="true"` regions are refused.
///
///     auto atlas = TextureAtlas::parse(xmlText, texture, &error);
///     auto yes = atlas->getTexture("btnYes");
class TextureAtlas {
public:
    /// nullptr (and `error` set) when the description is not an atlas or holds a rotated region.
    static std::shared_ptr<TextureAtlas> parse(const std::string& xml, std::shared_ptr<Texture> texture,
                                               std::string* error = nullptr);

    const std::shared_ptr<Texture>& texture() const { return _texture; }
    std::shared_ptr<Texture> getTexture(const std::string& name) const;
    /// Names in sorted order, those starting with `prefix` when one is given.
    std::vector<std::string> getNames(const std::string& prefix = "") const;
    /// The imagePath attribute of the description.
    const std::string& imagePath() const { return _imagePath; }

    /// Largest page side the engine creates or accepts.
    static constexpr int MAX_PAGE_SIZE = 2048;

private:
    std::shared_ptr<Texture> _texture;
    std::string _imagePath;
    std::map<std::string, std::shared_ptr<Texture>> _regions;
};

} // namespace kite
