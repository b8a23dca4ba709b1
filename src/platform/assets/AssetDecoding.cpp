#include "platform/assets/AssetDecoding.h"

#include "platform/assets/AssetName.h"
#include "platform/assets/ImageDecoder.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Trace.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <utility>

namespace kite::assetload {

namespace fs = std::filesystem;

namespace {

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

} // namespace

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

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string& error) {
    std::string why;
    auto bytes = readRegularFile(path, std::numeric_limits<std::size_t>::max(), &why);
    if (!bytes) error = why == MISSING_FILE ? "missing file" : why;
    return bytes;
}

namespace {

enum class Kind { Image, Mp3, Xml, Json, Unknown };

// What a file is: by its extension, else by its first bytes.
Kind kindOf(const std::string& source, const std::vector<std::uint8_t>& bytes) {
    std::string ext = lower(getExtensionFromUrl(source).value_or(""));
    if (ext == "jpg" || ext == "jpeg" || ext == "png") return Kind::Image;
    if (ext == "mp3") return Kind::Mp3;
    if (ext == "xml") return Kind::Xml;
    if (ext == "json") return Kind::Json;
    if (ImageDecoder::looksLikeImage(bytes)) return Kind::Image;
    if (looksLikeMp3(bytes)) return Kind::Mp3;
    if (firstSignificant(bytes) == '<') return Kind::Xml;
    if (firstSignificant(bytes) == '{' || firstSignificant(bytes) == '[') return Kind::Json;
    return Kind::Unknown;
}

// The pixels of a picture that keeps its file, made again when asked for.
TextureSource::Decoder decoderOf(std::shared_ptr<const std::vector<std::uint8_t>> file, std::string path) {
    return [file = std::move(file), path = std::move(path)] {
        std::string error;
        auto bitmap = ImageDecoder::decode(*file, &error);
        if (!bitmap) trace("AssetManager: cannot decode", path + ":", error);
        return bitmap;
    };
}

void decodeImage(Decoded& d, const std::string& source, const std::vector<std::uint8_t>& bytes,
                 const AssetManager::Options& options) {
    const double scale = options.scaleFactor > 0 ? options.scaleFactor : 1;
    if (options.picturesOnDemand) {
        // Only the header is read here; pixels that do not decode are found when the picture is first
        // decoded (AssetManager::Impl::decodeAhead).
        int width = 0, height = 0;
        if (!ImageDecoder::size(bytes, width, height)) {
            d.error = "not a decodable JPEG or PNG";
            return;
        }
        auto file = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        auto pixels = std::make_shared<TextureSource>(width, height, decoderOf(file, source));
        d.store = Store::Texture;
        d.texture =
            std::make_shared<Texture>(pixels, Rect{0, 0, double(width), double(height)}, std::nullopt, scale);
        return;
    }
    auto bitmap = ImageDecoder::decode(bytes, &d.error);
    if (!bitmap) return;
    d.store = Store::Texture;
    if (options.picturesReleasable && !options.keepBitmaps) {
        const double w = bitmap->width, h = bitmap->height;
        auto file = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        auto pixels = std::make_shared<TextureSource>(std::move(bitmap), decoderOf(file, source));
        d.texture = std::make_shared<Texture>(pixels, Rect{0, 0, w, h}, std::nullopt, scale);
        return;
    }
    d.texture = Texture::fromBitmap(bitmap, options.scaleFactor, options.keepBitmaps);
    if (options.keepBitmaps) d.bitmap = bitmap;
}

// An XML file: a texture atlas's description, a bitmap font, or a document.
void decodeXml(Decoded& d, const std::vector<std::uint8_t>& bytes) {
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result parsed = doc->load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        d.error =
            std::string("not XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset);
        return;
    }
    std::string root = doc->document_element().name();
    if (root == "TextureAtlas") {
        d.atlas = TextureAtlas::parseDescription(std::string(bytes.begin(), bytes.end()), &d.error);
        if (d.atlas) d.store = Store::Atlas;
    } else if (root == "font") {
        d.font = BitmapFont::parse(std::string(bytes.begin(), bytes.end()), &d.error);
        if (d.font) d.store = Store::Font;
    } else {
        d.xml = std::move(doc);
        d.store = Store::Xml;
    }
}

void decodeJson(Decoded& d, const std::vector<std::uint8_t>& bytes) {
    std::size_t skip = hasBom(bytes) ? 3 : 0;
    try {
        d.json =
            std::make_shared<const nlohmann::json>(nlohmann::json::parse(bytes.begin() + skip, bytes.end()));
        d.store = Store::Json;
    } catch (const nlohmann::json::exception& e) {
        d.error = std::string("not JSON: ") + e.what();
    }
}

} // namespace

Decoded decode(const std::string& source, const std::vector<std::uint8_t>& bytes,
               const AssetManager::Options& options) {
    Decoded d;
    if (bytes.empty()) {
        d.error = "empty file";
        return d;
    }
    switch (kindOf(source, bytes)) {
    case Kind::Image:
        decodeImage(d, source, bytes, options);
        break;
    case Kind::Mp3:
        d.sound = Sound::fromMp3(bytes); // kept as its file and decoded while it plays, when it can be
        if (d.sound)
            d.store = Store::Sound;
        else
            d.error = "not a decodable MP3";
        break;
    case Kind::Xml:
        decodeXml(d, bytes);
        break;
    case Kind::Json:
        decodeJson(d, bytes);
        break;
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
namespace {
std::mutex g_prefetchMutex;
std::shared_ptr<Prefetch<Decoded>> g_prefetch;
AssetManager::Options g_prefetchOptions;

// Whether two option sets decode a file alike.
bool decodeAlike(const AssetManager::Options& a, const AssetManager::Options& b) {
    return a.scaleFactor == b.scaleFactor && a.keepBitmaps == b.keepBitmaps &&
           a.picturesOnDemand == b.picturesOnDemand && a.picturesReleasable == b.picturesReleasable;
}

} // namespace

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

std::shared_ptr<Prefetch<Decoded>> swapPrefetch(std::shared_ptr<Prefetch<Decoded>> ahead,
                                                const AssetManager::Options& options) {
    std::lock_guard lock(g_prefetchMutex);
    g_prefetchOptions = options;
    return std::exchange(g_prefetch, std::move(ahead));
}

int prefetchReady() {
    std::lock_guard lock(g_prefetchMutex);
    return g_prefetch ? g_prefetch->ready() : 0;
}

} // namespace kite::assetload
