/*
 * Stores a dictionary of settings as one file: a four-byte signature followed by a single AMF3
 * value. getLocal turns name and path into a file, takes the bytes from a write still under way or
 * else from disk, and decodes them. Later changes stay in memory until flush or flushBehind
 * encodes the whole dictionary again. Unusable content yields an empty record, while an invalid
 * name or path throws.
 */
#include "platform/amf/SharedObject.h"

#include "platform/amf/Amf3Decoder.h"
#include "platform/amf/Amf3Encoder.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kite::amf {

namespace {

// "KSO" and a format version, then one AMF3 dictionary.
constexpr std::uint8_t MAGIC[4] = {'K', 'S', 'O', 1};
constexpr std::uintmax_t MAX_FILE_SIZE = 1 << 20; // a larger file is not one of ours
constexpr const char* FOLDER = "shared";

// Refusing a leading dot rules out "." and "..", and the character list rules out separators, so a
// segment can only name something directly inside its parent. Dots further in, as in "a..b", are
// harmless and pass.
bool isSafeSegment(std::string_view s) {
    if (s.empty() || s.size() > 128 || s.front() == '.') return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

} // namespace

std::filesystem::path SharedObject::fileFor(std::string_view name, std::string_view localPath) {
    if (!isSafeSegment(name)) throw std::invalid_argument("SharedObject: invalid name");
    if (localPath.empty() || localPath.front() != '/')
        throw std::invalid_argument("SharedObject: invalid path");
    std::filesystem::path dir = Runtime::instance().storageDir() / FOLDER;
    std::string_view rest = localPath.substr(1);
    // "/a/b" appends "a", then "b"; "/" leaves nothing to append. A trailing slash ends the loop
    // like its absence, but "/a//b" yields an empty segment and throws.
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        if (!isSafeSegment(segment)) throw std::invalid_argument("SharedObject: invalid path");
        dir /= std::string(segment);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return dir / (std::string(name) + ".sol");
}

SharedObject SharedObject::getLocal(std::string_view name, std::string_view localPath) {
    SharedObject so(fileFor(name, localPath));
    // What is being written of it is what it holds.
    std::optional<Bytes> behind = bytesBeingWritten(so._file);
    std::error_code ec;
    // A record that was never written is normal, so this returns without a trace line.
    if (!behind && !std::filesystem::exists(so._file, ec)) return so;
    auto size = behind ? behind->size() : std::filesystem::file_size(so._file, ec);
    // The size is tested before the content is read, so an oversized file is never loaded. For
    // pending bytes ec is still clear and only the size counts.
    if (ec || size > MAX_FILE_SIZE) {
        trace("shared object", so._file.string(), "cannot be read; starting empty");
        return so;
    }
    Bytes bytes;
    if (behind) {
        bytes = std::move(*behind);
    } else {
        // A file that cannot be opened gives no bytes and then fails the signature test below.
        std::ifstream in(so._file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The length test comes first because std::equal reads four bytes from the buffer. The last of
    // them is the format version, so a file of another version also starts empty.
    if (bytes.size() < sizeof MAGIC || !std::equal(std::begin(MAGIC), std::end(MAGIC), bytes.begin())) {
        trace("shared object", so._file.string(), "is damaged; starting empty");
        return so;
    }
    DecodeOptions options;
    options.registry = nullptr; // the record holds plain values only
    auto decoded = Amf3Decoder::decode(std::span(bytes).subspan(sizeof MAGIC), options);
    if (!decoded || !decoded.value().isDictionary()) {
        trace("shared object", so._file.string(), "is damaged; starting empty");
        return so;
    }
    so._data = decoded.value().asDictionary();
    return so;
}

bool SharedObject::makeFolder() const {
    std::filesystem::path dir = _file.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            trace("shared object folder", dir.string(), "cannot be created:", ec.message());
            return false;
        }
        // create_directories leaves the mode to the process umask, so the owner-only mode is set
        // afterwards; a folder that already exists keeps its own.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    return true;
}

Bytes SharedObject::encoded() const {
    Bytes bytes(std::begin(MAGIC), std::end(MAGIC));
    Amf3Encoder encoder(bytes);
    // The dictionary itself takes one of the MAX_DEPTH levels; values nested deeper than the rest
    // make the encoder throw before any file is touched.
    encoder.write(Value(_data));
    return bytes;
}

bool SharedObject::flush() const {
    if (!makeFolder()) return false;
    std::string problem;
    if (!writeFileAtomically(_file, encoded(), &problem)) {
        trace("shared object", _file.string(), "cannot be written:", problem);
        return false;
    }
    return true;
}

void SharedObject::flushBehind() const {
    // The record is encoded here, before the call returns, so later changes to it do not reach
    // this write. Without a folder nothing is queued, and makeFolder has already traced why.
    if (makeFolder()) writeFileBehind(_file, encoded());
}

} // namespace kite::amf
