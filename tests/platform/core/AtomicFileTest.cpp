#include "platform/core/AtomicFile.h"

#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::filesystem::path freshDir() {
    auto dir = std::filesystem::temp_directory_path() /
               ("kite-atomic-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The names in `dir`, sorted.
std::vector<std::string> names(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

void makeOld(const std::filesystem::path& file) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

} // namespace

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
    auto dir = freshDir();
    auto file = dir / "velmi.db";
    ASSERT_TRUE(kite::writeFileAtomically(file, bytes("first, and longer")));
    ASSERT_TRUE(kite::writeFileAtomically(file, bytes("second")));
    EXPECT_EQ(read(file), "second");
    EXPECT_EQ(names(dir), std::vector<std::string>{"velmi.db"});
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // private to the user
    std::filesystem::remove_all(dir);
}

TEST(AtomicFile, PlantedLinksAndStaleTemporariesNeitherBlockASaveNorGetWrittenThrough) {
    auto dir = freshDir();
    auto file = dir / "velmi.db";
    auto victim = dir / "victim";
    std::ofstream(victim) << "the user's own file";
    // Links under the old fixed name and under the new pattern, as another program could plant them.
    std::filesystem::create_symlink(victim, dir / "velmi.db.tmp");
    std::filesystem::create_symlink(victim, dir / "velmi.db.tmp.planted");
    makeOld(dir / "velmi.db.tmp.planted");
    // What killed writers left: one long ago, one a moment ago (perhaps a writer still at work).
    std::ofstream(dir / "velmi.db.tmp.1.2.dead") << "half a fi";
    makeOld(dir / "velmi.db.tmp.1.2.dead");
    std::ofstream(dir / "velmi.db.tmp.3.4.young") << "half";

    for (const char* text : {"first", "second"}) {
        std::string why;
        ASSERT_TRUE(kite::writeFileAtomically(file, bytes(text), &why)) << why;
        EXPECT_EQ(read(file), text);
    }
    EXPECT_EQ(read(victim), "the user's own file");
    // The old ones are gone (the link itself, not what it names); the young one and the plain
    // "velmi.db.tmp" link, which is not a temporary of this writer, stay.
    EXPECT_EQ(names(dir),
              (std::vector<std::string>{"velmi.db", "velmi.db.tmp", "velmi.db.tmp.3.4.young", "victim"}));
    std::filesystem::remove_all(dir);
}

TEST(AtomicFile, AFailureLeavesTheTargetAloneAndSaysWhy) {
    auto dir = freshDir();
    std::string why;
    EXPECT_FALSE(kite::writeFileAtomically(dir / "missing" / "velmi.db", bytes("x"), &why));
    EXPECT_NE(why.find("cannot create a temporary file"), std::string::npos) << why;
    // The target is a folder: the rename fails, the temporary file goes.
    std::filesystem::create_directories(dir / "taken" / "inside");
    why.clear();
    EXPECT_FALSE(kite::writeFileAtomically(dir / "taken", bytes("x"), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "inside"));
    EXPECT_EQ(names(dir), std::vector<std::string>{"taken"});
    std::filesystem::remove_all(dir);
}

TEST(AtomicFile, TheWrittenHookHearsOfEverySavedFileOnlyOnceItIsInPlace) {
    auto dir = freshDir();
    std::vector<std::string> heard;
    kite::setFileWrittenHook([&](const std::filesystem::path& file) {
        heard.push_back(file.filename().string() + "=" + read(file));
    });
    EXPECT_TRUE(kite::writeFileAtomically(dir / "velmi.db", bytes("on")));
    EXPECT_FALSE(kite::writeFileAtomically(dir / "missing" / "amf.dat", bytes("x"))); // not saved: not heard
    EXPECT_TRUE(kite::writeFileAtomically(dir / "velmi.db", bytes("off")));
    kite::setFileWrittenHook(nullptr);
    EXPECT_TRUE(kite::writeFileAtomically(dir / "velmi.db", bytes("again")));
    EXPECT_EQ(heard, (std::vector<std::string>{"velmi.db=on", "velmi.db=off"}));
    std::filesystem::remove_all(dir);
}

// Writes behind the caller: read back from memory until they are on disk, in the order asked for, never
// overtaken by a later write of the same file, and what waits for them runs on the loop afterwards.
TEST(AtomicFile, WritesBehindReadBackAtOnceLandInOrderAndComeBeforeWhatWaitsForThem) {
    auto loop = kite::EventLoop::useManualClock();
    auto dir = freshDir();
    // The writer is held inside its first file until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::vector<std::string> heard;
    kite::setFileWrittenHook([&](const std::filesystem::path& file) {
        std::unique_lock lock(mutex);
        heard.push_back(file.filename().string() + "=" + read(file));
        changed.notify_all();
        if (file.filename() == "first") changed.wait(lock, [&] { return release; });
    });
    kite::writeFileBehind(dir / "first", bytes("1"));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !heard.empty(); });
    }
    kite::writeFileBehind(dir / "velmi.db", bytes("on"));
    kite::writeFileBehind(dir / "velmi.db", bytes("off"));
    bool waited = false;
    kite::whenFilesWritten([&] { waited = true; });
    EXPECT_EQ(kite::bytesBeingWritten(dir / "velmi.db"), bytes("off")); // the last one asked for
    EXPECT_FALSE(std::filesystem::exists(dir / "velmi.db"));
    EXPECT_EQ(kite::bytesBeingWritten(dir / "other"), std::nullopt);
    // A write of the same file that waits for nobody still lands after those asked for before it; a wait
    // for every write ends once the last one asked for (the mark of whenFilesWritten) is through.
    std::thread later([&] { EXPECT_TRUE(kite::writeFileAtomically(dir / "velmi.db", bytes("later"))); });
    std::thread finish([] { kite::finishFileWrites(); });
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    later.join();
    finish.join();
    kite::finishFileWrites();
    kite::setFileWrittenHook(nullptr);
    EXPECT_EQ(read(dir / "velmi.db"), "later");
    EXPECT_EQ(heard, (std::vector<std::string>{"first=1", "velmi.db=on", "velmi.db=off", "velmi.db=later"}));
    EXPECT_EQ(kite::bytesBeingWritten(dir / "velmi.db"), std::nullopt);
    EXPECT_FALSE(waited); // posted to the loop, not run on the writer
    loop->runDue();
    EXPECT_TRUE(waited);
    kite::EventLoop::setMain(nullptr);
    std::filesystem::remove_all(dir);
}
