#pragma once

#include "platform/assets/BitmapFont.h"
#include "platform/assets/TextureAtlas.h"
#include "platform/audio/Sound.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Texture.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
}

namespace kite {

/// Loads files, folders and http(s) URLs and keeps what they hold by asset name (getBasenameFromUrl):
/// JPEG/PNG → textures, MP3 → sounds (Sound::fromMp3: kept as the file, decoded as they play), XML → a
/// texture atlas (root TextureAtlas, its image found by imagePath next to it or among the loaded
/// textures), a bitmap-font description (root font), or else an XML document; JSON → a document. A file
/// without a known extension is recognised by its first bytes. Reading and decoding run on worker threads, at
/// most three files at a time: a worker that has decoded a file takes the next one of the queue itself, so
/// loading runs at the decoder's speed whatever the loop does; results and progress arrive on the loop
/// thread, one report per file. A missing or undecodable file is traced and skipped (and told to the skip
/// listener, setOnSkipped, just before its progress report), so that whoever asked for it can put something
/// in its place. Two files of one load
/// with the same name and kind: the later in the queue replaces the earlier, with a warning. Atlases are made
/// once every file of the load is in, just before the report of 1.
///
///     auto assets = std::make_shared<AssetManager>();
///     assets->enqueue("assets/sound");       // a folder: every file inside, recursively, sorted
///     assets->loadQueue([=](double ratio) { if (ratio == 1) play(assets->getSound("a_bg")); });
///
/// Progress goes from 0 to 1 and ends with exactly one report of 1; an empty queue reports 1 at once,
/// before loadQueue returns. purge() frees everything and cancels a load under way: nothing of that load
/// is delivered afterwards, and its progress callback is not called again.
class AssetManager : public std::enable_shared_from_this<AssetManager> {
public:
    struct Options {
        double scaleFactor = 1;
        bool mipmaps = false; ///< kept for the renderer, which may ignore it
        /// Keep decoded pixels after upload (tools that read them; the screens keep none).
        bool keepBitmaps = false;
        bool verbose = false; ///< trace every file and report it on the events channel ("asset.load")
        /// Pictures keep only their file after the load and decode when drawn, or ahead of that when
        /// named in keepDecoded(); for many pictures of which a few are on screen at a time.
        bool picturesOnDemand = false;
        /// Pictures are decoded with the load as usual but keep their file too, so that releasePictures()
        /// can free their pixels while nothing shows them; for screens that stay alive off screen.
        bool picturesReleasable = false;
    };
    AssetManager() : AssetManager(Options{}) {}
    explicit AssetManager(Options options);
    ~AssetManager();

    /// Maximum files read and decoded at once.
    static constexpr int MAX_CONCURRENT = 3;

    /// Starts reading and decoding `pathsOrFolders` (folders as enqueue() lists them; URLs are left out)
    /// on MAX_CONCURRENT workers, ahead of a load with these options, while the program does other work.
    /// A later load of any manager whose options decode alike takes each of those files as made instead
    /// of reading it again, waiting for one being made; a file not begun yet, changed on disk since, or
    /// that failed loads as before. Nothing observable of the load changes (its order, progress, traces).
    /// Replaces an earlier prefetch. Nothing where the worker pool runs on the loop (no threads).
    static void prefetch(const std::vector<std::string>& pathsOrFolders, Options options);
    /// Drops what the prefetch made and no load has taken.
    static void endPrefetch();
    /// Files the prefetch has made that no load has taken yet (tests).
    static int prefetchedFiles();

    /// Queues a file, a folder or an http/https URL.
    void enqueue(const std::string& pathOrUrl);
    void enqueue(const std::vector<std::string>& pathsOrUrls);
    /// Entries waiting in the queue (folders already expanded).
    int queueLength() const;
    /// The paths and URLs waiting in the queue, in the order they will load.
    std::vector<std::string> queued() const;
    /// Loads everything queued; `onProgress` gets done / total after every file. Throws when a load is
    /// already under way.
    void loadQueue(std::function<void(double ratio)> onProgress);
    bool isLoading() const;
    /// Holds the load under way, or the next one, after its first `files` files: no worker takes a file
    /// past them until resume(). For a screen that shows as soon as its first files are in and wants
    /// nothing else read beside its first frame (pictures named in keepDecoded() still decode ahead). The
    /// files' order, the progress reports and the one report of 1 are as without a hold; a hold past the
    /// last file ends with the load, and purge() ends it too.
    void holdAfter(std::size_t files);
    /// Lets a held load go on (nothing when nothing is held).
    void resume();
    /// A load is held and every file before the hold has been reported: it waits for resume().
    bool held() const;

    /// A picture, or else a region of one of the atlases.
    std::shared_ptr<Texture> getTexture(const std::string& name) const;
    /// Names of pictures and atlas regions, sorted.
    std::vector<std::string> getTextureNames(const std::string& prefix = "") const;
    std::shared_ptr<TextureAtlas> getTextureAtlas(const std::string& name) const;
    std::vector<std::string> getTextureAtlasNames() const;
    std::shared_ptr<Sound> getSound(const std::string& name) const;
    std::vector<std::string> getSoundNames() const;
    std::shared_ptr<const BitmapFont> getBitmapFont(const std::string& name) const;
    std::shared_ptr<pugi::xml_document> getXml(const std::string& name) const;
    std::shared_ptr<const nlohmann::json> getJson(const std::string& name) const;
    /// Decoded pixels of a picture, kept when Options::keepBitmaps is set.
    std::shared_ptr<Bitmap> getBitmap(const std::string& name) const;
    std::vector<std::string> getXmlNames() const;
    std::vector<std::string> getJsonNames() const;

    /// With Options::picturesOnDemand: the pictures to hold decoded from now on (those on screen and a few
    /// around them). Each one named is decoded on a worker unless it is already (or when it arrives); a
    /// frame that draws it meanwhile takes the worker's pixels, or its work while it has not begun,
    /// rather than decoding it twice. Every other picture frees its pixels and its GPU copy, keeping its
    /// file.
    void keepDecoded(const std::vector<std::string>& names);
    /// Frees the pixels and GPU copies of every picture that keeps its file (picturesOnDemand,
    /// picturesReleasable); each is made again when drawn, or ahead of that after restorePictures().
    void releasePictures();
    /// Decodes every picture that keeps its file on a worker again, unless it holds its pixels.
    void restorePictures();
    /// Bytes of pixels the pictures hold now, decoded and uploaded copies counted each.
    std::size_t pixelBytes() const;

    /// Adds assets made elsewhere (tests, converters).
    void addTexture(const std::string& name, std::shared_ptr<Texture> texture);
    void addSound(const std::string& name, std::shared_ptr<Sound> sound);
    void addXml(const std::string& name, std::shared_ptr<pugi::xml_document> xml);
    void addJson(const std::string& name, nlohmann::json json);

    /// Frees every asset (a load under way goes on).
    void dispose();
    /// Frees every asset and cancels a load under way.
    void purge();

    const Options& options() const { return _options; }

    /// Files of this manager being fetched, read or decoded now (never more than MAX_CONCURRENT).
    int filesInFlight() const;
    /// A file of a load that gave no asset: where it came from, the name it would have had ("" when the path
    /// gives none) and why (a missing file, an empty one, bytes that do not decode...).
    struct Skipped {
        std::string source, name, reason;
    };
    /// Called on the loop thread for every file of a load that is skipped, before the progress report that
    /// counts it; nothing for a cancelled load. With Options::picturesOnDemand a picture whose header reads
    /// but whose pixels do not decode is found when it is first decoded ahead (keepDecoded): it is dropped
    /// then and told here, during or after its load. The listener may purge or drop the manager.
    void setOnSkipped(std::function<void(const Skipped&)> listener);
    /// Every picture (a JPEG or PNG file, an atlas page too) that arrives from now on has its pixels passed
    /// through `filter` before they reach the GPU, each time they are decoded: a picture on demand on the
    /// worker that decodes it ahead (or on the loop, drawn before that), any other as it arrives on the
    /// loop. `filter` must be safe to call from any thread; a picture that arrived before is left as it is.
    /// An empty function ends it.
    void setPictureFilter(std::function<void(Bitmap&)> filter);

    /// Test hook: called on the worker thread with the path or URL before each file is read or decoded.
    void setWorkerHook(std::function<void(const std::string& source)> hook);

private:
    struct Impl;
    Options _options;
    std::shared_ptr<Impl> _impl;
};

} // namespace kite
