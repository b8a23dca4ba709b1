#include "platform/assets/AssetLoad.h"

#include "platform/assets/AssetName.h"
#include "platform/assets/ImageDecoder.h"
#include "platform/assets/WorkerPool.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"
#include "platform/display/PreparedPixels.h"
#include "platform/display/TextureUploader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <stdexcept>

namespace kite {

using namespace assetload;

void AssetManager::Impl::Work::run(std::size_t index, std::optional<std::string> downloaded) {
    Decoded d;
    const std::string& source = entries[index].source;
    if (auto call = hook->get(); live() && call && *call) (*call)(source);
    if (live()) {
        try {
            if (auto ahead = downloaded ? std::nullopt : takePrefetched(source, options)) {
                d = std::move(*ahead);
            } else {
                std::optional<std::vector<std::uint8_t>> bytes;
                if (downloaded)
                    bytes.emplace(downloaded->begin(), downloaded->end());
                else
                    bytes = readFile(source, d.error);
                downloaded.reset();
                if (bytes) d = decode(source, *bytes, options);
            }
        } catch (const std::exception& e) {
            d = Decoded{};
            d.error = e.what();
        }
    }
    // The slot takes its next file before this one is reported, so that it never waits on the loop. The
    // next file goes to the back of the pool's queue rather than on in this job, so that other work on the
    // pool (another manager's load, pictures decoded ahead) takes its turn between two files.
    std::optional<std::size_t> following = claimNext();
    post(index, std::move(d));
    if (!following) return;
    if (!entries[*following].url) {
        submit(*following, std::nullopt);
        return;
    }
    EventLoop::mainPtr()->post([owner = owner, number = number, at = *following, counter = inFlight] {
        auto self = owner.lock();
        if (self && self->loading && self->loadNumber == number)
            self->startEntry(at);
        else
            --*counter;
    });
}

void AssetManager::Impl::start(std::uint64_t number, std::function<void(double)> progress) {
    loadNumber = number;
    generation->store(number);
    loading = true;
    load = std::move(queue);
    queue.clear();
    done = 0;
    onProgress = std::move(progress);
    claimed.clear();
    loadedAt.clear();
    pendingAtlases.clear();
    work = std::make_shared<Work>();
    work->owner = weak_from_this();
    work->generation = generation;
    work->inFlight = inFlight;
    work->number = number;
    work->entries = load;
    work->options = options;
    work->hook = workerHook;
    if (holdAt) work->holdFrom(*holdAt);
    for (int slot = 0; slot < MAX_CONCURRENT; ++slot) {
        ++*inFlight;
        auto index = work->claimNext();
        if (!index) break;
        startEntry(*index);
    }
}

void AssetManager::Impl::continueSlot() {
    if (!work || !loading) {
        --*inFlight;
        return;
    }
    if (auto next = work->claimNext()) startEntry(*next);
}

void AssetManager::Impl::resume() {
    if (!holdAt) return;
    holdAt.reset();
    if (!work || !loading) return;
    for (int slots = work->release(); slots > 0; --slots) {
        ++*inFlight;
        if (auto index = work->claimNext()) startEntry(*index);
    }
}

void AssetManager::Impl::startEntry(std::size_t index) {
    const Entry& entry = load[index];
    if (!entry.url) {
        work->submit(index, std::nullopt);
        return;
    }
    std::weak_ptr<Impl> weak = weak_from_this();
    std::uint64_t number = loadNumber;
    HttpRequest request;
    request.url = entry.source;
    requests[index] = HttpClient::instance().send(std::move(request), [weak, number, index](HttpResponse r) {
        auto self = weak.lock();
        if (!self) return;
        // A cancelled request never answers, and cancel() has given its slot back already.
        if (number != self->loadNumber || !self->loading) return;
        self->requests.erase(index);
        if (!r.ok()) {
            Decoded failed;
            failed.error = std::string("download failed (") + toString(r.error) + "): " + r.reason;
            self->onDecoded(number, index, std::move(failed));
            self->continueSlot();
            return;
        }
        self->work->submit(index, std::move(r.body));
    });
}

void AssetManager::Impl::onDecoded(std::uint64_t number, std::size_t index, Decoded decoded) {
    auto self = shared_from_this(); // a progress callback may drop the manager
    if (number != loadNumber || !loading) return;
    const Entry& entry = load[index];
    auto name = getBasenameFromUrl(entry.source);
    if (decoded.error.empty() && !name) decoded.error = "no asset name in the path";
    if (!decoded.error.empty())
        skipped(entry.source, name.value_or(""), decoded.error);
    else
        deliver(index, *name, decoded);
    // The listener may have purged the manager: that load's progress ends there.
    if (number != loadNumber || !loading) return;
    finishEntry(index);
}

void AssetManager::Impl::skipped(const std::string& source, const std::string& name,
                                 const std::string& reason) {
    trace("AssetManager: skipped", source + ":", reason);
    if (auto listener = onSkipped) listener(Skipped{source, name, reason});
}

void AssetManager::Impl::finishEntry(std::size_t) {
    ++done;
    std::function<void(double)> progress = onProgress;
    if (done < load.size()) {
        if (progress) progress(double(done) / double(load.size()));
        return;
    }
    resolveAtlases();
    if (!loading) return; // purged by a skip listener
    resume();             // a hold past the last file ends with the load
    loading = false;
    onProgress = nullptr;
    load.clear();
    work.reset();
    claimed.clear();
    loadedAt.clear();
    if (progress) progress(1.0);
}

bool AssetManager::Impl::claim(Store store, const std::string& name, std::size_t index) {
    auto [it, fresh] = claimed.try_emplace({store, name}, index);
    if (fresh) return true;
    std::size_t other = it->second;
    const std::string& earlier = load[std::min(other, index)].source;
    const std::string& later = load[std::max(other, index)].source;
    trace("AssetManager: warning: two", std::string(kindName(store)) + "s named", "\"" + name + "\";", later,
          "replaces", earlier);
    if (index < other) return false; // the later entry is already in and keeps the name
    it->second = index;
    return true;
}

void AssetManager::Impl::deliver(std::size_t index, const std::string& name, Decoded& d) {
    const std::string& source = load[index].source;
    Store store = *d.store;
    if (store == Store::Atlas) {
        // Made once the whole load is in: its page may come later in the queue.
        pendingAtlases.push_back({index, name, std::move(*d.atlas)});
        return;
    }
    if (store == Store::Texture) loadedAt[locationOf(source)] = d.texture;
    if (!claim(store, name, index)) return;
    switch (store) {
    case Store::Texture:
        if (pictureFilter) d.texture->source()->filterPixels(pictureFilter);
        // To the GPU at once, so that the pixels are not held beside their texture until the first draw.
        TextureUploader::uploadIfAble(*d.texture->source());
        textures[name] = d.texture;
        if (d.bitmap)
            bitmaps[name] = d.bitmap;
        else
            bitmaps.erase(name);
        if (d.texture->source()->decoder())
            onDemandSources[name] = source;
        else
            onDemandSources.erase(name);
        decodeAhead(name);
        break;
    case Store::Sound:
        sounds[name] = d.sound;
        break;
    case Store::Font:
        fonts[name] = d.font;
        break;
    case Store::Xml:
        xmls[name] = d.xml;
        break;
    case Store::Json:
        jsons[name] = d.json;
        break;
    case Store::Atlas:
        break;
    }
    reported(store, name, source);
}

void AssetManager::Impl::decodeAhead(const std::string& name) {
    if (!wanted.contains(name) || decoding.contains(name)) return;
    auto it = textures.find(name);
    if (it == textures.end()) return;
    std::shared_ptr<TextureSource> source = it->second->source();
    if (!source->decoder() || source->hasPixels() || source->undecodable()) return;
    decoding.insert(name);
    // A frame that needs the picture before the worker is done takes its pixels (or the work, when the
    // worker has not begun) instead of decoding it again. The worker also works out what the upload
    // would on the loop (the opaque parts, the 16-bit pixels).
    auto pending = std::make_shared<PendingDecode>([decoder = source->decoder()] {
        auto bitmap = decoder();
        if (bitmap) bitmap->prepared = PreparedPixels::of(*bitmap);
        return bitmap;
    });
    source->setPendingDecode(pending);
    // The worker holds the source only weakly: were it the last owner, the source and its GPU copy
    // would go on the worker's thread, away from the renderer's.
    WorkerPool::shared().submit(
        [weak = weak_from_this(), name, weakSource = std::weak_ptr<TextureSource>(source), pending] {
            auto made = pending->run();
            EventLoop::mainPtr()->post([weak, name, weakSource, made = std::move(made)] {
                auto self = weak.lock();
                if (!self) return;
                self->decoding.erase(name);
                // Still this manager's picture of that name? One loaded since in its place, while this
                // decode kept others from starting, has its turn now.
                auto source = weakSource.lock();
                auto now = self->textures.find(name);
                if (!source || now == self->textures.end() || now->second->source() != source)
                    return self->decodeAhead(name);
                if (!made) return; // a frame made the pixels first
                const std::shared_ptr<Bitmap>& bitmap = *made;
                if (!bitmap) return self->lostPixels(name);
                if (self->wanted.contains(name)) source->setBitmap(bitmap);
            });
        });
}

void AssetManager::Impl::lostPixels(const std::string& name) {
    auto it = textures.find(name);
    if (it == textures.end()) return;
    it->second->source()->setUndecodable();
    textures.erase(it);
    bitmaps.erase(name);
    auto from = onDemandSources.find(name);
    std::string source = from == onDemandSources.end() ? name : from->second;
    if (from != onDemandSources.end()) onDemandSources.erase(from);
    skipped(source, name, "its pixels do not decode");
}

void AssetManager::Impl::resolveAtlases() {
    std::sort(pendingAtlases.begin(), pendingAtlases.end(),
              [](const PendingAtlas& a, const PendingAtlas& b) { return a.index < b.index; });
    for (PendingAtlas& pending : pendingAtlases) {
        const std::string& source = load[pending.index].source;
        const std::string& imagePath = pending.description.imagePath;
        std::shared_ptr<Texture> page;
        if (auto it = loadedAt.find(siblingLocation(source, imagePath)); it != loadedAt.end())
            page = it->second;
        else if (auto imageName = getBasenameFromUrl(imagePath)) {
            if (auto named = textures.find(*imageName); named != textures.end()) page = named->second;
        }
        std::string error;
        auto atlas = page ? TextureAtlas::create(pending.description, page, &error) : nullptr;
        if (!atlas) {
            skipped(source, pending.name, page ? error : "its picture \"" + imagePath + "\" is not loaded");
            if (!loading) return; // purged by the listener
            continue;
        }
        if (!claim(Store::Atlas, pending.name, pending.index)) continue;
        atlases[pending.name] = atlas;
        reported(Store::Atlas, pending.name, source);
    }
    pendingAtlases.clear();
}

void AssetManager::Impl::reported(Store store, const std::string& name, const std::string& source) {
    if (!options.verbose) return;
    trace("AssetManager: loaded", kindName(store), name, "from", source);
    // "kind" is the event's own field on the events channel, so the asset's kind travels as "type".
    EventLog::emit("asset.load", {{"name", name}, {"type", kindName(store)}});
}

void AssetManager::Impl::cancel() {
    // Dropped last: what the callback owns may call back into the manager when it dies.
    std::function<void(double)> dropped = std::move(onProgress);
    onProgress = nullptr;
    generation->store(0); // no load has number 0
    std::map<std::size_t, HttpClient::RequestId> cancelled;
    cancelled.swap(requests);
    for (auto& [index, id] : cancelled) {
        HttpClient::instance().cancel(id);
        --*inFlight; // a cancelled request never answers: its slot is given back here
    }
    loading = false;
    holdAt.reset();
    load.clear();
    work.reset();
    done = 0;
    claimed.clear();
    loadedAt.clear();
    pendingAtlases.clear();
    loadNumber = 0;
}

void AssetManager::Impl::clear() {
    wanted.clear();
    textures.clear();
    onDemandSources.clear();
    bitmaps.clear();
    atlases.clear();
    sounds.clear();
    xmls.clear();
    jsons.clear();
    fonts.clear();
}

} // namespace kite
