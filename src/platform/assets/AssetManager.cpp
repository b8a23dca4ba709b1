/*
 * Implements the public face of the asset manager: it turns paths and URLs into queue entries,
 * starts and steers loads, and answers lookups by name. Nearly all state sits in the shared Impl,
 * whose maps hold one store per kind of asset; the methods here read or replace entries in them
 * directly and leave decoding and delivery to Impl and its workers. Entries go in through
 * enqueue() and become a load in loadQueue(), which accepts one load at a time. The prefetch is
 * the exception: it belongs to no manager, so its functions are static and swap one shared
 * instance.
 */
#include "platform/assets/AssetManager.h"

#include "platform/assets/AssetLoad.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace kite {

using namespace assetload;

namespace {
// Shared by every manager in the process, so no two loads get the same number. It starts at 1
// because 0 is what an Impl's generation holds before its first load.
std::atomic<std::uint64_t> nextLoadNumber{1};

template <typename Map> std::vector<std::string> keysOf(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

// Looks a name up without inserting it, as operator[] would; an absent name gives a null pointer.
template <typename Map> typename Map::mapped_type find(const Map& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}
} // namespace

AssetManager::AssetManager(Options options) : _options(options), _impl(std::make_shared<Impl>(options)) {}

// The Impl can outlive this object for a moment, since a posted result holds it while it is being
// delivered, so letting go of the pointer alone would not end the load.
AssetManager::~AssetManager() {
    _impl->cancel();
}

void AssetManager::enqueue(const std::string& pathOrUrl) {
    if (isUrl(pathOrUrl)) {
        _impl->queue.push_back({pathOrUrl, true});
        return;
    }
    // A missing file is reported when the load reaches it.
    for (std::string& file : filesOf(pathOrUrl))
        _impl->queue.push_back({std::move(file), false});
}

void AssetManager::enqueue(const std::vector<std::string>& pathsOrUrls) {
    for (const std::string& entry : pathsOrUrls)
        enqueue(entry);
}

int AssetManager::queueLength() const {
    return int(_impl->queue.size());
}

std::vector<std::string> AssetManager::queued() const {
    std::vector<std::string> sources;
    for (const Impl::Entry& entry : _impl->queue)
        sources.push_back(entry.source);
    return sources;
}

void AssetManager::loadQueue(std::function<void(double ratio)> onProgress) {
    if (_impl->loading) throw std::logic_error("AssetManager::loadQueue: a load is already under way");
    if (_impl->queue.empty()) {
        if (onProgress) onProgress(1.0);
        return;
    }
    // A number is drawn only for a load that really starts; the two exits above leave the counter
    // alone.
    _impl->start(nextLoadNumber++, std::move(onProgress));
}

bool AssetManager::isLoading() const {
    return _impl->loading;
}

void AssetManager::holdAfter(std::size_t files) {
    // Remembered here for a load that has not started, and passed to the running one below. With
    // 2, the slots claim indexes 0 and 1, and a slot that then meets index 2 is parked.
    _impl->holdAt = files;
    if (_impl->loading && _impl->work) _impl->work->holdFrom(files);
}

void AssetManager::resume() {
    _impl->resume();
}

bool AssetManager::held() const {
    // The hold is capped at the load's length: after holdAfter(2) a load of 5 files counts as held
    // once 2 are done, while holdAfter(9) compares with 5.
    return _impl->holdAt && _impl->loading && _impl->done >= std::min(*_impl->holdAt, _impl->load.size());
}

std::shared_ptr<Texture> AssetManager::getTexture(const std::string& name) const {
    // A picture of its own hides an atlas region of the same name; among atlases, the first in
    // name order that has the region wins.
    if (auto texture = find(_impl->textures, name)) return texture;
    for (const auto& [atlasName, atlas] : _impl->atlases)
        if (auto region = atlas->getTexture(name)) return region;
    return nullptr;
}

std::vector<std::string> AssetManager::getTextureNames(const std::string& prefix) const {
    // The set sorts the names and merges one that occurs both as a picture and as a region, or in
    // several atlases.
    std::set<std::string> names;
    for (const auto& [name, texture] : _impl->textures)
        if (name.starts_with(prefix)) names.insert(name);
    for (const auto& [atlasName, atlas] : _impl->atlases)
        for (std::string& name : atlas->getNames(prefix))
            names.insert(std::move(name));
    return {names.begin(), names.end()};
}

std::shared_ptr<TextureAtlas> AssetManager::getTextureAtlas(const std::string& name) const {
    return find(_impl->atlases, name);
}

std::vector<std::string> AssetManager::getTextureAtlasNames() const {
    return keysOf(_impl->atlases);
}

std::shared_ptr<Sound> AssetManager::getSound(const std::string& name) const {
    return find(_impl->sounds, name);
}

std::vector<std::string> AssetManager::getSoundNames() const {
    return keysOf(_impl->sounds);
}

std::shared_ptr<const BitmapFont> AssetManager::getBitmapFont(const std::string& name) const {
    return find(_impl->fonts, name);
}

std::shared_ptr<pugi::xml_document> AssetManager::getXml(const std::string& name) const {
    return find(_impl->xmls, name);
}

std::shared_ptr<const nlohmann::json> AssetManager::getJson(const std::string& name) const {
    return find(_impl->jsons, name);
}

std::shared_ptr<Bitmap> AssetManager::getBitmap(const std::string& name) const {
    return find(_impl->bitmaps, name);
}

std::vector<std::string> AssetManager::getXmlNames() const {
    return keysOf(_impl->xmls);
}

std::vector<std::string> AssetManager::getJsonNames() const {
    return keysOf(_impl->jsons);
}

void AssetManager::keepDecoded(const std::vector<std::string>& names) {
    // Replaces the whole earlier selection. Names not loaded yet stay in it, so a picture can be
    // wanted before it arrives.
    _impl->wanted = std::set<std::string>(names.begin(), names.end());
    for (const auto& [name, texture] : _impl->textures) {
        if (_impl->wanted.contains(name))
            _impl->decodeAhead(name);
        else
            texture->source()->releasePixels();
    }
}

void AssetManager::releasePictures() {
    keepDecoded({});
}

void AssetManager::restorePictures() {
    std::vector<std::string> names;
    for (const auto& [name, texture] : _impl->textures)
        names.push_back(name);
    keepDecoded(names);
}

std::size_t AssetManager::pixelBytes() const {
    std::set<const TextureSource*> seen;
    std::size_t bytes = 0;
    for (const auto& [name, texture] : _impl->textures) {
        const TextureSource* source = texture->source().get();
        // Several textures may share one source, whose pixels must count once.
        if (!seen.insert(source).second) continue;
        // Four bytes a pixel, widened before multiplying so that the product is not computed in
        // int. A 256 x 128 picture gives 131072 bytes, or 262144 when it has both a decoded and a
        // GPU copy.
        const std::size_t size = std::size_t(source->width()) * std::size_t(source->height()) * 4;
        bytes += (source->bitmap() ? size : 0) + (source->gpu() ? size : 0);
    }
    return bytes;
}

void AssetManager::addTexture(const std::string& name, std::shared_ptr<Texture> texture) {
    _impl->textures[name] = std::move(texture);
}

void AssetManager::addSound(const std::string& name, std::shared_ptr<Sound> sound) {
    _impl->sounds[name] = std::move(sound);
}

void AssetManager::addXml(const std::string& name, std::shared_ptr<pugi::xml_document> xml) {
    _impl->xmls[name] = std::move(xml);
}

void AssetManager::addJson(const std::string& name, nlohmann::json json) {
    _impl->jsons[name] = std::make_shared<const nlohmann::json>(std::move(json));
}

void AssetManager::dispose() {
    _impl->clear();
    _impl->loadedAt.clear(); // an atlas of the load under way no longer finds a page freed here
}

void AssetManager::purge() {
    // The load is cancelled before the stores are emptied. Unlike dispose(), this also forgets
    // entries still waiting in the queue.
    _impl->cancel();
    _impl->queue.clear();
    _impl->clear();
}

void AssetManager::prefetch(const std::vector<std::string>& pathsOrFolders, Options options) {
    // Its threads would work alongside the start-up; where the pool runs on the loop, nothing can.
    if (WorkerPool::shared().runsOnLoop()) return;
    std::vector<std::string> files;
    for (const std::string& entry : pathsOrFolders)
        if (!isUrl(entry))
            for (std::string& file : filesOf(entry))
                files.push_back(std::move(file));
    auto ahead = std::make_shared<Prefetch<Decoded>>(
        [options](const std::string& path, const std::vector<std::uint8_t>& bytes) {
            return decode(path, bytes, options);
        });
    ahead->start(files, MAX_CONCURRENT); // its files are known before a load can ask for them
    if (auto earlier = swapPrefetch(ahead, options)) earlier->stop();
}

void AssetManager::endPrefetch() {
    // With no prefetch in place the swap returns null and nothing happens.
    if (auto ended = swapPrefetch(nullptr, {})) ended->stop();
}

int AssetManager::prefetchedFiles() {
    return prefetchReady();
}

int AssetManager::filesInFlight() const {
    // Counts slots of a cancelled load too until their workers wind down, so it can stay above
    // zero just after purge().
    return _impl->inFlight->load();
}

void AssetManager::setOnSkipped(std::function<void(const Skipped&)> listener) {
    _impl->onSkipped = std::move(listener);
}

void AssetManager::setPictureFilter(std::function<void(Bitmap&)> filter) {
    _impl->pictureFilter = std::move(filter);
}

void AssetManager::setWorkerHook(std::function<void(const std::string& source)> hook) {
    // Workers fetch the hook under this same mutex but hold it by shared pointer, so one that
    // already took the old hook may still call it after the change.
    std::lock_guard lock(_impl->workerHook->mutex);
    _impl->workerHook->call =
        hook ? std::make_shared<const std::function<void(const std::string&)>>(std::move(hook)) : nullptr;
}

} // namespace kite
