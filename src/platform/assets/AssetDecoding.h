#pragma once

// What the asset manager's loads share (AssetManager.cpp, AssetLoad.cpp): the stores, what a worker makes
// of one file, reading and decoding it, and the files decoded ahead of a load. Not for other callers.

#include "platform/assets/AssetManager.h"
#include "platform/assets/Prefetch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kite::assetload {

// The stores, by kind; two files of one load collide only within one store.
enum class Store { Texture, Sound, Atlas, Font, Xml, Json };

const char* kindName(Store store);
bool isUrl(const std::string& text);
std::string lower(std::string text);
/// Where a file sits, as a key that an atlas's imagePath can be resolved to: a normal path, or a URL
/// without its query.
std::string locationOf(const std::string& source);
/// The location of `file` beside `source`.
std::string siblingLocation(const std::string& source, const std::string& file);

// What a worker makes of one file.
struct Decoded {
    std::string error; ///< set when the file is skipped
    std::optional<Store> store;
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Bitmap> bitmap;
    std::shared_ptr<Sound> sound;
    std::shared_ptr<pugi::xml_document> xml;
    std::optional<TextureAtlas::Description> atlas;
    std::shared_ptr<const BitmapFont> font;
    std::shared_ptr<const nlohmann::json> json;
};

/// The whole file at `path`, or nothing with `error` set.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string& error);
/// Worker thread: what `bytes` of the file `source` make under `options`.
Decoded decode(const std::string& source, const std::vector<std::uint8_t>& bytes,
               const AssetManager::Options& options);
/// The files of a path as a load takes them: a folder's, recursively and sorted, or the path itself.
std::vector<std::string> filesOf(const std::string& path);

/// Worker thread: the prefetch's result for `source`, when it has one made as this load would make it.
std::optional<Decoded> takePrefetched(const std::string& source, const AssetManager::Options& options);
/// Makes `ahead` (made with `options`; none: no prefetch) the prefetch that loads take from; returns the
/// one before, for the caller to stop.
std::shared_ptr<Prefetch<Decoded>> swapPrefetch(std::shared_ptr<Prefetch<Decoded>> ahead,
                                                const AssetManager::Options& options);
/// How many files the prefetch has ready.
int prefetchReady();

} // namespace kite::assetload
