#include "utils/AppFile.h"

#include "platform/amf/Amf3Decoder.h"
#include "platform/amf/Amf3Encoder.h"
#include "platform/amf/ByteWriter.h"
#include "platform/assets/AssetManager.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"

#include <zlib.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace velmi {

namespace {

using kite::amf::Bytes;

// The two u32 fields and the f64 that save() writes before the payload: 4 + 4 + 8 bytes.
constexpr std::size_t HEADER_SIZE = 16;

/// The whole file when it holds at most `limit` bytes. A file that is not a regular one (a FIFO, a
/// socket, a device, a folder) is refused unread, with a trace, and reads as empty; a file that is not
/// there reads as nothing. Any other failure is nothing with the reason in `error`.
std::optional<Bytes> readAtMost(const std::filesystem::path& file, std::size_t limit, std::string* error) {
    std::string why;
    std::optional<Bytes> bytes = kite::readRegularFile(file, limit, &why);
    if (bytes) return bytes;
    if (why == kite::MISSING_FILE) return std::nullopt;
    if (why == "not a regular file") {
        kite::trace("AppFile:", file.string(), "is not a regular file: read as empty");
        return Bytes{};
    }
    if (error) *error = why;
    return std::nullopt;
}

/// The whole file (see readAtMost); throws when it cannot be read.
std::optional<Bytes> readAll(const std::filesystem::path& file) {
    std::string why;
    std::optional<Bytes> bytes = readAtMost(file, std::numeric_limits<std::size_t>::max(), &why);
    if (!bytes && !why.empty())
        throw std::runtime_error("AppFile: cannot read " + file.string() + ": " + why);
    return bytes;
}

Bytes deflate(const std::uint8_t* data, std::size_t size) {
    // The bound is the worst case, which can exceed the input size. compress2 replaces it with the
    // real length, and the resize below cuts the buffer to that.
    uLongf bound = compressBound(static_cast<uLong>(size));
    Bytes out(bound);
    if (compress2(out.data(), &bound, data, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("AppFile: compressing failed");
    out.resize(bound);
    return out;
}

/// One zlib stream inflated, or nothing when the stream is damaged, cut short, or inflates past
/// MAX_INFLATED. Bytes after the end of the stream are ignored.
std::optional<Bytes> inflate(const std::uint8_t* data, std::size_t size) {
    // zlib counts its input in a uInt, which is narrower than size_t on 64-bit systems; a larger
    // size would be cut silently by the cast below.
    if (size > std::numeric_limits<uInt>::max()) return std::nullopt;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    Bytes out;
    std::uint8_t chunk[16384];
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    // All input is handed over at once, so the loop ends at the end of the stream or on an error.
    // A stream that was cut short stops making progress, which zlib reports as Z_BUF_ERROR, and
    // the result is nothing.
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = ::inflate(&z, Z_NO_FLUSH);
        std::size_t produced = sizeof chunk - z.avail_out;
        if (out.size() + produced > AppFile::MAX_INFLATED) {
            // Any code other than Z_STREAM_END would do here. Breaking out instead of returning
            // lets inflateEnd() release zlib's state.
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

double nowMillis() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

std::filesystem::path AppFile::appFile(std::string_view path) {
    return kite::Runtime::instance().installDir() / std::filesystem::path(path);
}

std::filesystem::path AppFile::cacheFile(std::string_view path) {
    std::filesystem::path file = kite::Runtime::instance().storageDir() / std::filesystem::path(path);
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // When the absolute form cannot be worked out, the joined path is returned as it is, rather
    // than throwing.
    return ec ? file : absolute;
}

std::optional<std::string> AppFile::getBasenameFromUrl(const std::string& url) {
    return kite::getBasenameFromUrl(url);
}

std::optional<std::string> AppFile::getExtensionFromUrl(const std::string& url) {
    return kite::getExtensionFromUrl(url);
}

std::shared_ptr<kite::AssetManager> AppFile::loadAssets(const std::string& url, AssetsLoaded onComplete) {
    auto assets = std::make_shared<kite::AssetManager>();
    std::error_code ec;
    if (url.starts_with("http")) {
        assets->enqueue(url);
    } else if (auto cached = cacheFile(url); std::filesystem::exists(cached, ec)) {
        assets->enqueue(cached.string());
    } else if (auto packaged = appFile(url); std::filesystem::exists(packaged, ec)) {
        assets->enqueue(packaged.string());
    }
    // The callback holds the manager so that the load ends even when the caller keeps no reference; the
    // manager drops its callback after the last report (or when purged), which releases it.
    assets->loadQueue([assets, onComplete = std::move(onComplete)](double ratio) {
        // Reports below 1.0 are progress only; the end of the load is the report of exactly 1.0.
        if (ratio != 1.0) return;
        kite::Runtime::instance().reclaimMemory(false);
        if (onComplete) onComplete(assets);
    });
    return assets;
}

std::optional<kite::amf::Value> AppFile::load(const std::filesystem::path& file) {
    try {
        if (file.empty()) return std::nullopt;
        // What is being written of it is what it holds.
        std::optional<Bytes> bytes = kite::bytesBeingWritten(file);
        if (bytes && bytes->size() > MAX_OBJECT_FILE) return std::nullopt;
        if (!bytes) bytes = readAtMost(file, MAX_OBJECT_FILE, nullptr);
        if (!bytes || bytes->size() < HEADER_SIZE) return std::nullopt;
        std::optional<Bytes> payload = inflate(bytes->data() + HEADER_SIZE, bytes->size() - HEADER_SIZE);
        if (!payload) return std::nullopt;
        kite::amf::DecodeOptions options;
        options.expansionBase = MAX_OBJECT_UNITS;
        options.expansionPerByte = 0;
        auto value = kite::amf::Amf3Decoder::decode(*payload, options);
        if (!value) {
            kite::trace("AppFile:", file.string(),
                        "(" + std::to_string(bytes->size()) + " bytes) is not read:", value.error().text());
            return std::nullopt;
        }
        return std::move(value).value();
    } catch (...) {
        return std::nullopt; // out of memory, or a filesystem error: no stored data
    }
}

namespace {

// The bytes of an object file holding `value`; throws what encoding or compressing throws.
Bytes objectFile(const kite::amf::Value& value) {
    Bytes amf = kite::amf::Amf3Encoder::encode(value);
    Bytes payload = deflate(amf.data(), amf.size());
    Bytes bytes;
    bytes.reserve(HEADER_SIZE + payload.size());
    kite::amf::ByteWriter w(bytes);
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(payload.size()));
    w.f64(nowMillis());
    w.bytes(payload.data(), payload.size());
    return bytes;
}

} // namespace

bool AppFile::save(const std::filesystem::path& file, const std::optional<kite::amf::Value>& value,
                   std::string* error) {
    if (!value || file.empty()) return true;
    std::string why;
    try {
        if (kite::writeFileAtomically(file, objectFile(*value), &why)) return true;
    } catch (const std::exception& e) {
        why = e.what(); // a value AMF3 cannot hold, or no memory: nothing is written
    } catch (...) {
        why = "unknown error";
    }
    if (why.empty()) why = "unknown error";
    kite::trace("AppFile: cannot save", file.string() + ":", why);
    if (error) *error = why;
    return false;
}

void AppFile::saveBehind(const std::filesystem::path& file, const kite::amf::Value& value) {
    if (file.empty()) return;
    try {
        kite::writeFileBehind(file, objectFile(value));
    } catch (const std::exception& e) {
        kite::trace("AppFile: cannot save", file.string() + ":", e.what());
    } catch (...) {
        kite::trace("AppFile: cannot save", file.string() + ": unknown error");
    }
}

std::string AppFile::readTxtFile(const std::filesystem::path& file) {
    if (file.empty()) return {};
    std::optional<Bytes> bytes = readAll(file);
    if (!bytes) return {};
    return std::string(bytes->begin(), bytes->end());
}

void AppFile::writeTxtFile(const std::filesystem::path& file, const std::optional<std::string>& text) {
    if (file.empty() || !text) return;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text->data(), static_cast<std::streamsize>(text->size()));
    // Closing flushes what is still buffered, so the test after it also catches late errors such
    // as a full disk, besides a failed open or write.
    out.close();
    if (!out) throw std::runtime_error("AppFile: cannot write " + file.string());
}

std::optional<Bytes> AppFile::readDataFile(const std::filesystem::path& file, bool compress) {
    if (file.empty()) return std::nullopt;
    std::optional<Bytes> bytes = readAll(file);
    if (!bytes) return std::nullopt;
    if (!compress) return bytes;
    std::optional<Bytes> inflated = inflate(bytes->data(), bytes->size());
    if (!inflated) throw std::runtime_error("AppFile: " + file.string() + " is not a zlib stream");
    return inflated;
}

void AppFile::writeDataFile(const std::filesystem::path& file, Bytes* data, bool compress) {
    if (file.empty() || !data) return;
    // Compressing comes before the file is opened, so a failure here leaves the old file
    // untouched. The caller's buffer stays compressed even if the write then fails; passing it
    // again with `compress` would compress it twice.
    if (compress) *data = deflate(data->data(), data->size());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
    out.close();
    if (!out) throw std::runtime_error("AppFile: cannot write " + file.string());
}

} // namespace velmi
