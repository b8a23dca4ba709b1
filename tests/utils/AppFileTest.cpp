/*
 * Checks how files are stored and read back, partly by saving through AppFile and examining the
 * raw bytes, partly by writing crafted bytes and loading them. An object file is a 16-byte header
 * followed by a zlib stream of one AMF3 value; a load that cannot use it gives nothing, and a save
 * that fails leaves the old file as it was. Text and data files hold plain contents and report
 * some failures by throwing. The last tests drive loadAssets with an event loop of their own, to
 * see which folder a file comes from and when the callback runs. The tests create their
 * StorageDirs first, because the paths AppFile gives are resolved against those folders.
 */
#include "StorageDirs.h"

#include "platform/amf/Amf.h"
#include "platform/assets/AssetManager.h"
#include "platform/core/EventLoop.h"
#include "utils/AppFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <filesystem>

namespace velmi {
namespace {

using kite::amf::Bytes;
using kite::amf::Dictionary;
using kite::amf::Value;
using test::StorageDirs;

// compressBound gives the largest size the result can have. compress2 takes size as the room
// available and sets it to the length used, and the buffer is then cut to that.
Bytes zlibOf(const std::string& text, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    Bytes out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
              level);
    out.resize(size);
    return out;
}

// Copies by range, so zero bytes inside the data are kept.
std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Reads four bytes with the highest first: 00 00 01 02 gives 258. The casts to uint8_t keep bytes
// from 0x80 up from being sign-extended into the higher bits. The caller makes sure that at + 4
// lies within the string.
std::uint32_t u32At(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

// A false, a number and a null in one dictionary, so that a value lost or turned into another type
// on the way shows in the comparison.
Value settingsValue() {
    return Value(Dictionary{{"backgroundMp3", false}, {"quillanQrcode", 1}, {"quillanDeviceSID", nullptr}});
}

TEST(AppFile, ResolvesPathsWithoutTouchingThem) {
    StorageDirs dirs;
    EXPECT_EQ(AppFile::appFile("assets/ui/{0}/x.png"), dirs.install / "assets/ui/{0}/x.png");
    EXPECT_EQ(AppFile::cacheFile("velmi.db"), std::filesystem::absolute(dirs.storage / "velmi.db"));
    EXPECT_TRUE(AppFile::cacheFile("velmi.db").is_absolute());
    // Asking for a path must not create the file.
    EXPECT_FALSE(std::filesystem::exists(AppFile::cacheFile("velmi.db")));
    EXPECT_EQ(AppFile::getBasenameFromUrl("assets/mp3/1/101_cn.mp3"), "101_cn");
    EXPECT_EQ(AppFile::getExtensionFromUrl("dir/name.png?v=2"), "png");
    // A path that ends in a slash has no file name, which is reported as no value and not as an
    // empty name.
    EXPECT_EQ(AppFile::getBasenameFromUrl("a/b/"), std::nullopt);
    EXPECT_EQ(AppFile::getBasenameFromUrl("C:\\cards\\x.png"), "x");
}

TEST(AppFile, ObjectFileHasTheHeaderAndOneCompressedAmf3Value) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("velmi.db");
    // Kept as a double of milliseconds because the header stores its time in that form.
    double before = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
    AppFile::save(file, settingsValue());
    std::string bytes = StorageDirs::read(file);
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(u32At(bytes, 0), 0u);
    // The second word is the payload length: the file size less the 16 header bytes.
    EXPECT_EQ(u32At(bytes, 4), bytes.size() - 16);
    // The time is a double in big-endian order, so its two words are joined with the first one on
    // top and the bits are then reinterpreted.
    std::uint64_t bits = (std::uint64_t(u32At(bytes, 8)) << 32) | u32At(bytes, 12);
    double written = std::bit_cast<double>(bits);
    EXPECT_GE(written, before);
    // The time must lie between the moment before the save and one minute later, which leaves room
    // for a slow machine.
    EXPECT_LT(written, before + 60000);
    // The payload is a zlib stream of exactly the AMF3 encoding.
    Bytes amf = kite::amf::Amf3Encoder::encode(settingsValue());
    // Has 16 bytes to spare, so a payload slightly longer than expected shows as a difference
    // below and not as a full buffer.
    Bytes inflated(amf.size() + 16);
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(bytes.data() + 16),
                         static_cast<uLong>(bytes.size() - 16)),
              Z_OK);
    inflated.resize(size);
    EXPECT_EQ(inflated, amf);
    // And it loads back as an equal dictionary.
    auto loaded = AppFile::load(file);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isDictionary());
    EXPECT_EQ(*loaded, settingsValue());
}

TEST(AppFile, LoadGivesNothingForMissingOrDamagedFiles) {
    StorageDirs dirs;
    std::string sound = str(zlibOf(str(kite::amf::Amf3Encoder::encode(Value(1)))));
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // nothing: no file
    };
    // The cases fail at successive stages: no file, shorter than the header, nothing behind the
    // header, no zlib data, an incomplete stream, and a complete stream whose AMF3 does not
    // decode. Taking 3 bytes off the sound stream cuts into its 4-byte checksum, so all the
    // compressed data is present and the load still has to refuse it.
    std::vector<Case> cases = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"15 bytes", std::string(15, '\0')},
        {"header only", std::string(16, '\0')},
        {"payload not zlib", std::string(16, '\0') + "not a zlib stream"},
        {"zlib cut short", std::string(16, '\0') + sound.substr(0, sound.size() - 3)},
        {"zlib of bad AMF3", std::string(16, '\0') + str(zlibOf("\x06\x00"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A name for each case, so that the missing file is not one left by another case.
        auto file = AppFile::cacheFile(std::string("case-") + c.name);
        if (c.bytes) StorageDirs::write(file, *c.bytes);
        EXPECT_EQ(AppFile::load(file), std::nullopt);
    }
    EXPECT_EQ(AppFile::load({}), std::nullopt);
    EXPECT_EQ(AppFile::load(dirs.storage), std::nullopt); // a folder
}

// A FIFO with no writer blocks a plain open() for good, and a socket cannot be opened at all: both read as
// empty at once (no file for load), and a save puts a regular file in their place.
TEST(AppFile, AFifoOrSocketUnderAFilesNameReadsAsEmptyAndTheSaveReplacesIt) {
    StorageDirs dirs;
    auto fifo = AppFile::cacheFile("velmi.db");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto socketFile = AppFile::cacheFile("amf.dat");
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strcpy needs room for the closing zero as well, so the path must be strictly shorter than
    // the field.
    ASSERT_LT(socketFile.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketFile.c_str());
    // Binding is what creates the socket's entry in the storage folder.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0); // a listening socket: a connect would succeed

    for (const auto& file : {fifo, socketFile}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(AppFile::load(file), std::nullopt);
        EXPECT_EQ(AppFile::readTxtFile(file), "");
        // An entry that exists but cannot be read gives empty bytes, whereas a missing file gives
        // no value.
        EXPECT_EQ(AppFile::readDataFile(file), Bytes{});
        ASSERT_TRUE(AppFile::save(file, settingsValue()));
        // symlink_status does not follow links, so a link to a regular file would not pass.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        EXPECT_EQ(AppFile::load(file), settingsValue());
    }
    close(listener);
}

TEST(AppFile, LoadIgnoresTheHeader) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("odd.db");
    Bytes payload = zlibOf(str(kite::amf::Amf3Encoder::encode(settingsValue())));
    // The length of 16 is given because the text contains zero bytes and would otherwise end at
    // the first. The size and time it holds are meaningless, and bytes follow the stream, yet the
    // value must load.
    StorageDirs::write(file, std::string("\xde\xad\xbe\xef\x00\x00\x00\x01garbage!", 16) + str(payload) +
                                 "trailing");
    auto loaded = AppFile::load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, settingsValue());
}

TEST(AppFile, LoadRefusesPayloadsThatInflatePastTheLimit) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("bomb.db");
    // One byte over the limit once inflated, though the zeros compress to a small fraction of
    // that. The limit has to apply to the output, not to the size of the file.
    std::string huge(AppFile::MAX_INFLATED + 1, '\0');
    huge[0] = 0x0c; // would be a byte array
    StorageDirs::write(file, std::string(16, '\0') + str(zlibOf(huge, Z_BEST_SPEED)));
    EXPECT_EQ(AppFile::load(file), std::nullopt);
}

TEST(AppFile, LoadReadsObjectFilesUpToTheSizeLimit) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("padded.db");
    std::string sound =
        std::string(16, '\0') + str(zlibOf(str(kite::amf::Amf3Encoder::encode(settingsValue()))));
    // Bytes after the zlib stream are ignored, so padding makes a sound file of any size.
    StorageDirs::write(file, sound + std::string(AppFile::MAX_OBJECT_FILE - sound.size(), '\0'));
    ASSERT_TRUE(AppFile::load(file));
    EXPECT_EQ(*AppFile::load(file), settingsValue());
    // One byte more than the file accepted above, so the limit itself is still allowed.
    StorageDirs::write(file, sound + std::string(AppFile::MAX_OBJECT_FILE - sound.size() + 1, '\0'));
    EXPECT_EQ(AppFile::load(file), std::nullopt);
    // An endless file: reading stops at the limit.
    EXPECT_EQ(AppFile::load("/dev/zero"), std::nullopt);
}

TEST(AppFile, AValueTooDeepToReadBackIsNotSaved) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("velmi.db");
    // The innermost empty array counts as level 1 and the loop wraps it levels - 1 times:
    // nested(3) is [[[]]].
    auto nested = [](int levels) {
        Value v(kite::amf::Array{});
        for (int i = 1; i < levels; ++i)
            v = Value(kite::amf::Array{v});
        return v;
    };
    // The dictionary is the first level: a value 127 deep in it is the deepest that reads back.
    Value deepest(Dictionary{{"deep", nested(127)}});
    AppFile::save(file, deepest);
    ASSERT_TRUE(AppFile::load(file));
    EXPECT_EQ(*AppFile::load(file), deepest);
    std::string before = StorageDirs::read(file);
    // With the dictionary this makes 129 levels, one more than can be read back. The save must
    // refuse it and not replace a good file with one that no longer loads.
    AppFile::save(file, Value(Dictionary{{"deep", nested(128)}}));
    EXPECT_EQ(StorageDirs::read(file), before);
    EXPECT_EQ(*AppFile::load(file), deepest);
}

TEST(AppFile, SaveOfNothingLeavesTheFileAlone) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("velmi.db");
    AppFile::save(file, settingsValue());
    std::string before = StorageDirs::read(file);
    AppFile::save(file, std::nullopt);
    // The header holds the time of the save, so even a rewrite of the same value would normally
    // change these bytes.
    EXPECT_EQ(StorageDirs::read(file), before);
    AppFile::save({}, Value(1)); // no file reference: nothing, no error
}

/// Limits the size of files this process writes, so that writes past it fail (EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &_saved);
        // By default this signal ends the process. It is ignored before the limit goes down, so
        // that an oversized write returns an error instead.
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _saved;
        // Lowers the soft limit alone. A process may raise that again up to its hard limit, which
        // is what lets the destructor restore it.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back first, so no write can meet the small limit with the old signal
        // handling in place.
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _handler);
    }

private:
    rlimit _saved{};
    void (*_handler)(int);
};

TEST(AppFile, AFailedSaveLeavesTheOldFileWhole) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("velmi.db");
    AppFile::save(file, settingsValue());
    std::string before = StorageDirs::read(file);

    // Pseudo-random bytes hardly compress, so the file would stay far above 4096 bytes. The top
    // byte of the state is used because the low bits of such a generator repeat after a short
    // period.
    Bytes noise(20000);
    std::uint32_t x = 12345;
    for (auto& b : noise)
        b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
    {
        // The limit holds for the whole process, so the block around it covers just the one save.
        FileSizeLimit limit(4096); // the new file cannot be written whole
        AppFile::save(file, Value(noise));
    }
    EXPECT_EQ(StorageDirs::read(file), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dirs.storage), {}), 1); // no temporary
    EXPECT_EQ(*AppFile::load(file), settingsValue());

    // A value AMF3 cannot hold fails before anything is written.
    kite::amf::Object bad;
    // In AMF3 an empty name ends the list of dynamic members, so a member cannot be called that.
    bad.set("", 1);
    AppFile::save(file, Value(bad));
    EXPECT_EQ(StorageDirs::read(file), before);

    // A folder that does not exist: silent, nothing made.
    AppFile::save(dirs.storage / "missing" / "velmi.db", Value(1));
    EXPECT_FALSE(std::filesystem::exists(dirs.storage / "missing"));
}

TEST(AppFile, AnInterruptedSaveLeavesOnlyAStaleTemporaryFile) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("velmi.db");
    AppFile::save(file, settingsValue());
    // What a crash in the middle of the next save leaves behind.
    StorageDirs::write(file.string() + ".tmp.1.1.0123456789abcdef", "half a fi");
    // The load goes by the exact name and is not misled by the half-written file beside it.
    EXPECT_EQ(*AppFile::load(file), settingsValue());
    AppFile::save(file, Value(2));
    EXPECT_EQ(*AppFile::load(file), Value(2));
}

TEST(AppFile, TextFiles) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("note.txt");
    EXPECT_EQ(AppFile::readTxtFile(file), "");
    AppFile::writeTxtFile(file, std::string("\xe4\xb8\xad\xe6\x96\x87 text"));
    EXPECT_EQ(AppFile::readTxtFile(file), "\xe4\xb8\xad\xe6\x96\x87 text");
    // No value leaves the text as it is, while the empty string further down empties the file.
    AppFile::writeTxtFile(file, std::nullopt);
    EXPECT_EQ(AppFile::readTxtFile(file), "\xe4\xb8\xad\xe6\x96\x87 text");
    AppFile::writeTxtFile(file, std::string());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(AppFile::readTxtFile({}), "");
    // Failures reach the caller.
    EXPECT_THROW(AppFile::writeTxtFile(dirs.storage / "no" / "such.txt", std::string("x")),
                 std::runtime_error);
}

TEST(AppFile, DataFilesWithAndWithoutCompression) {
    StorageDirs dirs;
    auto file = AppFile::cacheFile("data.bin");
    EXPECT_EQ(AppFile::readDataFile(file), std::nullopt);
    Bytes original(1000, 7);
    Bytes buffer = original;
    // Compression happens in the caller's own buffer, so a caller that still needs the plain bytes
    // has to keep a copy, as original does here.
    AppFile::writeDataFile(file, &buffer, true);
    EXPECT_LT(buffer.size(), original.size()); // the caller's buffer now holds the compressed bytes
    // Without the flag the bytes come back as stored; with it they are inflated.
    EXPECT_EQ(*AppFile::readDataFile(file), buffer);
    EXPECT_EQ(*AppFile::readDataFile(file, true), original);

    Bytes plain{1, 2, 3};
    AppFile::writeDataFile(file, &plain);
    EXPECT_EQ(plain, (Bytes{1, 2, 3}));
    EXPECT_EQ(*AppFile::readDataFile(file), plain);
    AppFile::writeDataFile(file, nullptr, true);
    EXPECT_EQ(*AppFile::readDataFile(file), plain);
    // The file holds 1, 2, 3, which is no zlib stream. Asking for decompression then throws and
    // does not give an empty result.
    EXPECT_THROW(AppFile::readDataFile(file, true), std::runtime_error);
}

class AppFileLoadAssets : public ::testing::Test {
protected:
    // Puts a fresh loop in place as the main one, so the callbacks run when a test turns it.
    // TearDown removes it again so that the next test does not inherit queued work.
    void SetUp() override { loop = kite::EventLoop::useManualClock(); }
    void TearDown() override { kite::EventLoop::setMain(nullptr); }

    StorageDirs dirs;
    std::shared_ptr<kite::EventLoop> loop;
};

TEST_F(AppFileLoadAssets, TheStorageCopyTakesThePlaceOfThePackagedFile) {
    // The same name in both folders with different contents shows which one was read; only.json is
    // in the install folder alone and covers the fallback.
    StorageDirs::write(dirs.install / "assets/data/card.json", R"({"from":"install"})");
    StorageDirs::write(dirs.storage / "assets/data/card.json", R"({"from":"storage"})");
    StorageDirs::write(dirs.install / "assets/data/only.json", R"({"from":"install"})");
    std::shared_ptr<kite::AssetManager> got;
    auto assets = AppFile::loadAssets("assets/data/card.json", [&](auto a) { got = a; });
    ASSERT_TRUE(loop->runUntil([&] { return got != nullptr; }));
    EXPECT_EQ(got, assets);
    ASSERT_TRUE(got->getJson("card"));
    EXPECT_EQ((*got->getJson("card"))["from"], "storage");

    // A pointer of its own, as the wait below would end at once on the one already set by the
    // first load.
    std::shared_ptr<kite::AssetManager> packaged;
    AppFile::loadAssets("assets/data/only.json", [&](auto a) { packaged = a; });
    ASSERT_TRUE(loop->runUntil([&] { return packaged != nullptr; }));
    EXPECT_EQ((*packaged->getJson("only"))["from"], "install");
}

TEST_F(AppFileLoadAssets, APathInNeitherFolderCompletesBeforeReturningAfterTheReclaimHint) {
    bool called = false, hinted = false;
    std::shared_ptr<kite::AssetManager> got;
    auto assets = AppFile::loadAssets("assets/none.png", [&](auto a) {
        called = true;
        hinted = loop->waitForTask(0); // the reclaim hint was posted before the callback
        got = a;
    });
    // The loop has not been turned since the call, so the callback must have run inside
    // loadAssets.
    EXPECT_TRUE(called);
    EXPECT_TRUE(hinted);
    EXPECT_EQ(got, assets);
    EXPECT_TRUE(got->getTextureNames().empty());
    AppFile::loadAssets("assets/none.png"); // no callback: fine
}

TEST_F(AppFileLoadAssets, TheLoadGoesOnWhenTheCallerDropsTheManager) {
    StorageDirs::write(dirs.install / "assets/data/card.json", R"({"n":1})");
    std::shared_ptr<kite::AssetManager> got;
    // The returned manager is dropped here, so until the callback the load itself has to keep it
    // alive. The lambda holds got by reference and does not own the manager.
    AppFile::loadAssets("assets/data/card.json", [&](auto a) { got = a; });
    ASSERT_TRUE(loop->runUntil([&] { return got != nullptr; }));
    EXPECT_TRUE(got->getJson("card"));
    std::weak_ptr<kite::AssetManager> weak = got;
    got.reset();
    EXPECT_TRUE(weak.expired()); // the finished load keeps nothing alive
}

TEST_F(AppFileLoadAssets, UrlsAreQueuedAsTheyAre) {
    // Nothing listens on port 1: the download fails at once. That the callback comes only later shows
    // the URL was queued (an empty queue completes before loadAssets returns).
    std::string url = "http://127.0.0.1:1/remote.json";
    // A decoy at the path that the URL gives when treated as a file name. Had it been used,
    // getJson below would find its contents.
    StorageDirs::write(AppFile::cacheFile(url), R"({"from":"storage"})"); // not taken for the URL
    std::shared_ptr<kite::AssetManager> got;
    AppFile::loadAssets(url, [&](auto a) { got = a; });
    EXPECT_EQ(got, nullptr);
    ASSERT_TRUE(loop->runUntil([&] { return got != nullptr; }, 10000));
    // The callback comes even though the download failed, and the manager then simply lacks the
    // entry.
    EXPECT_EQ(got->getJson("remote"), nullptr);
}

} // namespace
} // namespace velmi
