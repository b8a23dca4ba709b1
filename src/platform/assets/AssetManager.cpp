#include "platform/assets/AssetManager.h"

#include "platform/assets/AssetName.h"
#include "platform/assets/ImageDecoder.h"
#include "platform/assets/Prefetch.h"
#include "platform/assets/WorkerPool.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Trace.h"
#include "platform/display/TextureUploader.h"
#include "platform/net/HttpClient.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace kite {

namespace fs = std::filesystem;

namespace {

// The stores, by kind; two files of one load collide only within one store.
enum class Store { Texture, Sound, Atlas, Font, Xml, Json };

const char* kindName(Store store) {
    switch (store) {
    case Store::Texture:
        return "texture";
    case Store::Sound:
        return "sound";
    case Store::Atlas:
        return "atlas";
    case Store::Font:
        return "font";
    case Store::Xml:
        return "xml";
    case Store::Json:
        return "json";
    }
    return "";
}

bool isUrl(const std::string& text) {
    auto startsWithNoCase = [&](std::string_view prefix) {
        return text.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), text.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return startsWithNoCase("http://") || startsWithNoCase("https://");
}

std::string lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Where a file sits, as a key that an atlas's imagePath can be resolved to: a normal path, or a URL
// without its query.
std::string locationOf(const std::string& source) {
    if (!isUrl(source)) return fs::path(source).lexically_normal().generic_string();
    return source.substr(0, source.find_first_of("?#"));
}

std::string siblingLocation(const std::string& source, const std::string& file) {
    if (!isUrl(source)) return (fs::path(source).parent_path() / file).lexically_normal().generic_string();
    std::string base = locationOf(source);
    return base.substr(0, base.rfind('/') + 1) + file;
}

bool hasBom(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
}

// The first character after a byte-order mark and white space, or 0.
char firstSignificant(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = hasBom(bytes) ? 3 : 0; i < bytes.size(); ++i)
        if (!std::isspace(bytes[i])) return char(bytes[i]);
    return 0;
}

bool looksLikeMp3(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() >= 3 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') return true;
    return bytes.size() >= 2 && bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0;
}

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

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string& error) {
    std::string why;
    auto bytes = readRegularFile(path, std::numeric_limits<std::size_t>::max(), &why);
    if (!bytes) error = why == MISSING_FILE ? "missing file" : why;
    return bytes;
}

Decoded decode(const std::string& source, const std::vector<std::uint8_t>& bytes,
               const AssetManager::Options& options) {
    Decoded d;
    std::string ext = lower(getExtensionFromUrl(source).value_or(""));
    enum class Kind { Image, Mp3, Xml, Json, Unknown } kind = Kind::Unknown;
    if (ext == "jpg" || ext == "jpeg" || ext == "png")
        kind = Kind::Image;
    else if (ext == "mp3")
        kind = Kind::Mp3;
    else if (ext == "xml")
        kind = Kind::Xml;
    else if (ext == "json")
        kind = Kind::Json;
    else if (ImageDecoder::looksLikeImage(bytes))
        kind = Kind::Image;
    else if (looksLikeMp3(bytes))
        kind = Kind::Mp3;
    else if (firstSignificant(bytes) == '<')
        kind = Kind::Xml;
    else if (firstSignificant(bytes) == '{' || firstSignificant(bytes) == '[')
        kind = Kind::Json;

    switch (kind) {
    case Kind::Image: {
        if (options.picturesOnDemand) {
            int width = 0, height = 0;
            if (!ImageDecoder::size(bytes, width, height)) {
                d.error = "not a decodable JPEG or PNG";
                break;
            }
            auto file = std::make_shared<const std::vector<std::uint8_t>>(bytes);
            auto pixels = std::make_shared<TextureSource>(width, height, [file, path = source] {
                std::string error;
                auto bitmap = ImageDecoder::decode(*file, &error);
                if (!bitmap) trace("AssetManager: cannot decode", path + ":", error);
                return bitmap;
            });
            d.store = Store::Texture;
            d.texture =
                std::make_shared<Texture>(pixels, Rect{0, 0, double(width), double(height)}, std::nullopt,
                                          options.scaleFactor > 0 ? options.scaleFactor : 1);
            break;
        }
        auto bitmap = ImageDecoder::decode(bytes, &d.error);
        if (!bitmap) break;
        d.store = Store::Texture;
        d.texture = Texture::fromBitmap(bitmap, options.scaleFactor, options.keepBitmaps);
        if (options.keepBitmaps) d.bitmap = bitmap;
        break;
    }
    case Kind::Mp3:
        d.sound = Sound::fromMp3(bytes); // kept as its file and decoded while it plays, when it can be
        if (d.sound)
            d.store = Store::Sound;
        else
            d.error = "not a decodable MP3";
        break;
    case Kind::Xml: {
        auto doc = std::make_shared<pugi::xml_document>();
        pugi::xml_parse_result parsed = doc->load_buffer(bytes.data(), bytes.size());
        if (!parsed) {
            d.error =
                std::string("not XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset);
            break;
        }
        std::string root = doc->document_element().name();
        if (root == "TextureAtlas" || root == "font") {
            std::string text(bytes.begin(), bytes.end());
            if (root == "TextureAtlas") {
                d.atlas = TextureAtlas::parseDescription(text, &d.error);
                if (d.atlas) d.store = Store::Atlas;
            } else {
                d.font = BitmapFont::parse(text, &d.error);
                if (d.font) d.store = Store::Font;
            }
        } else {
            d.xml = std::move(doc);
            d.store = Store::Xml;
        }
        break;
    }
    case Kind::Json: {
        std::size_t skip = hasBom(bytes) ? 3 : 0;
        try {
            d.json = std::make_shared<const nlohmann::json>(
                nlohmann::json::parse(bytes.begin() + skip, bytes.end()));
            d.store = Store::Json;
        } catch (const nlohmann::json::exception& e) {
            d.error = std::string("not JSON: ") + e.what();
        }
        break;
    }
    case Kind::Unknown:
        d.error = "unknown kind of file";
        break;
    }
    return d;
}

// The files of a path as a load takes them: a folder's, recursively and sorted, or the path itself.
std::vector<std::string> filesOf(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return {path};
    std::vector<std::string> files;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path().generic_string());
    if (ec) trace("AssetManager: cannot list", path + ":", ec.message());
    std::sort(files.begin(), files.end());
    return files;
}

// Files read and decoded ahead of a load (AssetManager::prefetch), and the options they were decoded with.
std::mutex g_prefetchMutex;
std::shared_ptr<Prefetch<Decoded>> g_prefetch;
AssetManager::Options g_prefetchOptions;

// Whether two option sets decode a file alike.
bool decodeAlike(const AssetManager::Options& a, const AssetManager::Options& b) {
    return a.scaleFactor == b.scaleFactor && a.keepBitmaps == b.keepBitmaps &&
           a.picturesOnDemand == b.picturesOnDemand;
}

// Worker thread: the prefetch's result for `source`, when it has one made as this load would make it.
std::optional<Decoded> takePrefetched(const std::string& source, const AssetManager::Options& options) {
    std::shared_ptr<Prefetch<Decoded>> ahead;
    {
        std::lock_guard lock(g_prefetchMutex);
        if (!g_prefetch || !decodeAlike(options, g_prefetchOptions)) return std::nullopt;
        ahead = g_prefetch;
    }
    auto taken = ahead->take(source);
    if (!taken || !taken->error.empty()) return std::nullopt; // a failure is met again, as before
    // Made before the renderer lowered the picture size limit: a picture beyond it is refused as before.
    if (taken->texture) {
        const auto& pixels = taken->texture->source();
        if (!ImageDecoder::fits({pixels->width(), pixels->height()})) return std::nullopt;
    }
    return taken;
}

} // namespace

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
    std::set<std::string> wanted;   ///< pictures to hold decoded (picturesOnDemand)
    std::set<std::string> decoding; ///< of those, the ones a worker is decoding now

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
    std::atomic<std::size_t> next{0};
    Options options;
    std::shared_ptr<Hook> hook;

    bool live() const { return generation->load() == number; }
    /// The next file of the queue, or none (the queue is through, or the load has been cancelled).
    std::optional<std::size_t> claimNext() {
        if (!live()) return std::nullopt;
        std::size_t index = next.fetch_add(1);
        if (index < entries.size()) return index;
        return std::nullopt;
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
};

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
    if (!following) --*inFlight;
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
    for (int slot = 0; slot < MAX_CONCURRENT; ++slot) {
        auto index = work->claimNext();
        if (!index) break;
        ++*inFlight;
        startEntry(*index);
    }
}

void AssetManager::Impl::continueSlot() {
    auto next = work && loading ? work->claimNext() : std::nullopt;
    if (!next) {
        --*inFlight;
        return;
    }
    startEntry(*next);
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
        trace("AssetManager: skipped", entry.source + ":", decoded.error);
    else
        deliver(index, *name, decoded);
    finishEntry(index);
}

void AssetManager::Impl::finishEntry(std::size_t) {
    ++done;
    std::function<void(double)> progress = onProgress;
    if (done < load.size()) {
        if (progress) progress(double(done) / double(load.size()));
        return;
    }
    resolveAtlases();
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
        // To the GPU at once, so that the pixels are not held beside their texture until the first draw.
        TextureUploader::uploadIfAble(*d.texture->source());
        textures[name] = d.texture;
        if (d.bitmap)
            bitmaps[name] = d.bitmap;
        else
            bitmaps.erase(name);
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
    if (!source->decoder() || source->hasPixels()) return;
    decoding.insert(name);
    WorkerPool::shared().submit([weak = weak_from_this(), name, source, decoder = source->decoder()] {
        auto bitmap = decoder();
        EventLoop::mainPtr()->post([weak, name, source, bitmap = std::move(bitmap)] {
            auto self = weak.lock();
            if (!self) return;
            self->decoding.erase(name);
            // Still wanted, and still this manager's picture of that name.
            auto now = self->textures.find(name);
            if (self->wanted.contains(name) && now != self->textures.end() && now->second->source() == source)
                source->setBitmap(bitmap);
        });
    });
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
            trace("AssetManager: skipped", source + ":",
                  page ? error : "its picture \"" + imagePath + "\" is not loaded");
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
    bitmaps.clear();
    atlases.clear();
    sounds.clear();
    xmls.clear();
    jsons.clear();
    fonts.clear();
}

namespace {
std::atomic<std::uint64_t> nextLoadNumber{1};

template <typename Map> std::vector<std::string> keysOf(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

template <typename Map> typename Map::mapped_type find(const Map& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}
} // namespace

AssetManager::AssetManager(Options options) : _options(options), _impl(std::make_shared<Impl>(options)) {}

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
    _impl->start(nextLoadNumber++, std::move(onProgress));
}

bool AssetManager::isLoading() const {
    return _impl->loading;
}

std::shared_ptr<Texture> AssetManager::getTexture(const std::string& name) const {
    if (auto texture = find(_impl->textures, name)) return texture;
    for (const auto& [atlasName, atlas] : _impl->atlases)
        if (auto region = atlas->getTexture(name)) return region;
    return nullptr;
}

std::vector<std::string> AssetManager::getTextureNames(const std::string& prefix) const {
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
    _impl->wanted = std::set<std::string>(names.begin(), names.end());
    for (const auto& [name, texture] : _impl->textures) {
        if (_impl->wanted.contains(name))
            _impl->decodeAhead(name);
        else
            texture->source()->releasePixels();
    }
}

std::size_t AssetManager::pixelBytes() const {
    std::set<const TextureSource*> seen;
    std::size_t bytes = 0;
    for (const auto& [name, texture] : _impl->textures) {
        const TextureSource* source = texture->source().get();
        if (!seen.insert(source).second) continue;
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
    std::shared_ptr<Prefetch<Decoded>> earlier;
    {
        std::lock_guard lock(g_prefetchMutex);
        earlier = std::exchange(g_prefetch, ahead);
        g_prefetchOptions = options;
    }
    if (earlier) earlier->stop();
}

void AssetManager::endPrefetch() {
    std::shared_ptr<Prefetch<Decoded>> ended;
    {
        std::lock_guard lock(g_prefetchMutex);
        ended = std::exchange(g_prefetch, nullptr);
    }
    if (ended) ended->stop();
}

int AssetManager::prefetchedFiles() {
    std::lock_guard lock(g_prefetchMutex);
    return g_prefetch ? g_prefetch->ready() : 0;
}

int AssetManager::filesInFlight() const {
    return _impl->inFlight->load();
}

void AssetManager::setWorkerHook(std::function<void(const std::string& source)> hook) {
    std::lock_guard lock(_impl->workerHook->mutex);
    _impl->workerHook->call =
        hook ? std::make_shared<const std::function<void(const std::string&)>>(std::move(hook)) : nullptr;
}

} // namespace kite
