#pragma once

// The machinery of an asset manager's loads (AssetManager::Impl): its stores, its queue, the load under
// way and the part its workers share (Work). Included by AssetManager.cpp and AssetLoad.cpp only.

#include "platform/assets/AssetDecoding.h"
#include "platform/assets/AssetManager.h"
#include "platform/assets/WorkerPool.h"
#include "platform/core/EventLoop.h"
#include "platform/net/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kite {

using assetload::Decoded;
using assetload::Store;

struct AssetManager::Impl : std::enable_shared_from_this<Impl> {
    struct Entry {
        std::string source;
        bool url = false;
    };
    struct PendingAtlas {
        std::size_t index;
        std::string name;
        TextureAtlas::Description description;
    };

    struct Work;

    explicit Impl(Options o) : options(o) {}

    Options options;
    std::map<std::string, std::shared_ptr<Texture>> textures;
    std::map<std::string, std::shared_ptr<Bitmap>> bitmaps;
    std::map<std::string, std::shared_ptr<TextureAtlas>> atlases;
    std::map<std::string, std::shared_ptr<Sound>> sounds;
    std::map<std::string, std::shared_ptr<pugi::xml_document>> xmls;
    std::map<std::string, std::shared_ptr<const nlohmann::json>> jsons;
    std::map<std::string, std::shared_ptr<const BitmapFont>> fonts;

    std::vector<Entry> queue;

    // The load under way. Workers compare their load's number with `generation` and drop their work once
    // it has moved on (purge, destruction).
    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    /// Slots in use (at most MAX_CONCURRENT per load), of this load or of a cancelled one still winding
    /// down: a slot holds one file at a time, from its claim until its worker has handed it on.
    std::shared_ptr<std::atomic<int>> inFlight = std::make_shared<std::atomic<int>>(0);
    std::uint64_t loadNumber = 0;
    bool loading = false;
    std::vector<Entry> load;
    std::size_t done = 0;
    std::shared_ptr<Work> work; ///< what the workers share of the load under way
    std::function<void(double)> onProgress;
    std::function<void(const Skipped&)> onSkipped;
    std::function<void(Bitmap&)> pictureFilter;
    std::map<std::size_t, HttpClient::RequestId> requests;
    std::map<std::pair<Store, std::string>, std::size_t> claimed; ///< which entry gave a name in this load
    std::map<std::string, std::shared_ptr<Texture>> loadedAt;     ///< this load's pictures by location
    std::vector<PendingAtlas> pendingAtlases;
    /// The test hook, shared with the workers so that a hook set during a load reaches its later files.
    struct Hook {
        std::mutex mutex;
        std::shared_ptr<const std::function<void(const std::string&)>> call;
        std::shared_ptr<const std::function<void(const std::string&)>> get() {
            std::lock_guard lock(mutex);
            return call;
        }
    };
    std::shared_ptr<Hook> workerHook = std::make_shared<Hook>();
    std::set<std::string> wanted;                       ///< pictures to hold decoded (picturesOnDemand)
    std::set<std::string> decoding;                     ///< of those, the ones a worker is decoding now
    std::map<std::string, std::string> onDemandSources; ///< where each on-demand picture was loaded from
    /// holdAfter(): the files of the load held back from this one on, until resume().
    std::optional<std::size_t> holdAt;

    /// Ends the hold: the parked slots go on with the queue.
    void resume();

    /// Loop thread: picture `name`'s pixels do not decode; it is dropped and told as skipped.
    void lostPixels(const std::string& name);

    /// Starts the decode of picture `name` ahead of need, when it is wanted and has no pixels.
    void decodeAhead(const std::string& name);

    void start(std::uint64_t number, std::function<void(double)> progress);
    /// Loop thread: runs the slot's file `index`; a URL is fetched here, its bytes then go to a worker.
    void startEntry(std::size_t index);
    /// Loop thread: the slot that held `index` takes the next file, or is given back.
    void continueSlot();
    void onDecoded(std::uint64_t number, std::size_t index, Decoded decoded);
    void finishEntry(std::size_t index);
    bool claim(Store store, const std::string& name, std::size_t index);
    void deliver(std::size_t index, const std::string& name, Decoded& d);
    void resolveAtlases();
    void reported(Store store, const std::string& name, const std::string& source);
    /// Traces a file that gave nothing and tells the skip listener.
    void skipped(const std::string& source, const std::string& name, const std::string& reason);
    void cancel();
    void clear();
};

/// The part of a load that its workers share with the loop. A worker that has decoded a file claims the
/// next one itself and goes on with it, so the files follow one another at the decoder's speed while the
/// loop only receives the results; a URL goes back to the loop to be fetched.
struct AssetManager::Impl::Work : std::enable_shared_from_this<Work> {
    std::weak_ptr<Impl> owner;
    std::shared_ptr<std::atomic<std::uint64_t>> generation;
    std::shared_ptr<std::atomic<int>> inFlight;
    std::uint64_t number = 0;
    std::vector<Entry> entries;
    Options options;
    std::shared_ptr<Hook> hook;

    bool live() const { return generation->load() == number; }
    /// The next file of the queue for a slot in use, or none: the queue is through, the load has been
    /// cancelled, or the next file lies past the hold (the slot is parked then, for release()). A slot
    /// that gets none is given back here (inFlight), under the same lock as the hold.
    std::optional<std::size_t> claimNext() {
        std::lock_guard lock(mutex);
        if (live() && next < entries.size()) {
            if (next < holdAt) return next++;
            ++parked;
        }
        --*inFlight;
        return std::nullopt;
    }
    /// Files from `index` on wait until release().
    void holdFrom(std::size_t index) {
        std::lock_guard lock(mutex);
        holdAt = index;
    }
    /// Ends the hold; returns the slots parked at it, for the loop to take up again.
    int release() {
        std::lock_guard lock(mutex);
        holdAt = SIZE_MAX;
        return std::exchange(parked, 0);
    }
    /// Worker thread: reads and decodes `index` (or decodes `downloaded`), posts the result, and hands the
    /// slot's next file to the pool (a URL: to the loop, which fetches it).
    void run(std::size_t index, std::optional<std::string> downloaded);
    void submit(std::size_t index, std::optional<std::string> downloaded) {
        WorkerPool::shared().submit(
            [self = shared_from_this(), index, downloaded = std::move(downloaded)]() mutable {
                self->run(index, std::move(downloaded));
            });
    }
    /// Worker thread: hands `result` to the loop.
    void post(std::size_t index, Decoded result) {
        // mainPtr() keeps the loop alive while posting, should a test replace it meanwhile.
        EventLoop::mainPtr()->post([owner = owner, number = number, index, d = std::move(result)]() mutable {
            if (auto self = owner.lock()) self->onDecoded(number, index, std::move(d));
        });
    }

private:
    std::mutex mutex;              ///< guards the three below
    std::size_t next = 0;          ///< the next file to claim
    std::size_t holdAt = SIZE_MAX; ///< the first file held back
    int parked = 0;                ///< slots that met the hold
};

} // namespace kite
