/*
 * Checks that files decoded ahead on background threads are handed out at most once, and only
 * while they still match the disk. The tests write real files, start a Prefetch on one or two
 * threads and then call take() as a reader would. The decoder and the test thread share the list
 * of begun files and the name being held, both under one mutex, so a test can freeze a worker at a
 * known point. A held worker has to be released before the Prefetch is destroyed, since
 * destruction joins it.
 */
#include "platform/assets/Prefetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kite;
namespace fs = std::filesystem;

namespace {

// Files of a test in a folder of their own; a decoder that makes "path:content", counts what it made,
// and can hold its thread on one file until the test lets it go.
class PrefetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes running at the same time out of
        // each other's files.
        dir = fs::temp_directory_path() / ("velmi-prefetch-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Goes first: a worker still held in the decoder would never return, and the join below
        // would hang.
        release();
        prefetch.reset(); // joins its threads
        fs::remove_all(dir);
    }

    std::string file(const std::string& name, const std::string& content) {
        const std::string path = (dir / name).string();
        // The temporary stream closes at the end of this statement, so the content is written out
        // before a worker can read it. An existing file is replaced, which one test uses to change
        // a size.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    void start(const std::vector<std::string>& files, int width, const std::string& holdOn = "") {
        // Set without the lock, which is fine only because no worker exists yet.
        hold = holdOn;
        prefetch = std::make_unique<Prefetch<std::string>>(
            [this](const std::string& path, const std::vector<std::uint8_t>& bytes) {
                const std::string name = fs::path(path).filename().string();
                std::unique_lock lock(mutex);
                // Recorded before the wait and before the throw, so the list holds files begun,
                // whether or not they were finished.
                made.push_back(name);
                changed.notify_all();
                // Waiting gives the mutex up, so the test can still look at the list and clear the
                // hold while this worker is stopped.
                changed.wait(lock, [&] { return name != hold; });
                if (name.starts_with("bad")) throw std::runtime_error("cannot decode");
                return name + ":" + std::string(bytes.begin(), bytes.end());
            });
        prefetch->start(files, width);
    }
    // Waits until `count` files have been begun.
    bool begun(std::size_t count) {
        std::unique_lock lock(mutex);
        // The time limit turns a worker that never starts into a failed assertion instead of a
        // hanging test.
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return made.size() >= count; });
    }
    bool ready(int count) {
        // Polls, because results becoming ready do not signal the fixture's condition. More
        // results than asked for also give false.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (prefetch->ready() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return prefetch->ready() == count;
    }
    void release() {
        std::lock_guard lock(mutex);
        // Changed under the mutex, so a worker cannot test the old name and then miss the wake-up.
        hold.clear();
        changed.notify_all();
    }
    std::vector<std::string> madeFiles() {
        std::lock_guard lock(mutex);
        return made;
    }

    fs::path dir;
    // Members are destroyed in reverse order, so the mutex and condition would go before this one.
    // TearDown therefore resets it while the decoder can still use them.
    std::unique_ptr<Prefetch<std::string>> prefetch;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> made;
    std::string hold;
};

} // namespace

TEST_F(PrefetchTest, MadeFilesAreTakenOnceLargestFirstAndByTheirNormalPath) {
    const std::string small = file("small.txt", "s"), large = file("large.txt", "llllllll"),
                      middle = file("middle.txt", "mmmm");
    // Sizes are 1, 8 and 4 bytes, so the expected order is large, middle, small. The small file is
    // listed twice but made once, hence three results.
    start({small, large, middle, small}, 1); // one thread: the order is the prefetch's own
    ASSERT_TRUE(ready(3));
    EXPECT_EQ(madeFiles(), (std::vector<std::string>{"large.txt", "middle.txt", "small.txt"}));

    EXPECT_EQ(prefetch->take((dir / "." / "large.txt").string()), "large.txt:llllllll");
    EXPECT_EQ(prefetch->take(large), std::nullopt); // taken already
    EXPECT_EQ(prefetch->take(middle), "middle.txt:mmmm");
    EXPECT_EQ(prefetch->take((dir / "other.txt").string()), std::nullopt); // never asked for
    EXPECT_EQ(madeFiles().size(), 3u);
}

TEST_F(PrefetchTest, AFileNotBegunIsLeftToTheReaderAndOneBeingMadeIsWaitedFor) {
    const std::string first = file("first.txt", "1111"), second = file("second.txt", "22");
    // The 4-byte file goes before the 2-byte one, so the single worker is certain to be held on
    // first.txt with second.txt still queued.
    start({first, second}, 1, "first.txt");
    ASSERT_TRUE(begun(1)); // the only thread holds on first.txt

    EXPECT_EQ(prefetch->take(second), std::nullopt); // not begun: the reader makes it itself
    auto waiting = std::async(std::launch::async, [&] { return prefetch->take(first); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release();
    EXPECT_EQ(waiting.get(), "first.txt:1111");

    prefetch.reset(); // joins: the thread has gone past second.txt without making it
    EXPECT_EQ(madeFiles(), std::vector<std::string>{"first.txt"});
}

TEST_F(PrefetchTest, ChangedMissingAndFailedFilesGiveNothing) {
    const std::string grown = file("grown.txt", "old"), touched = file("touched.txt", "old"),
                      gone = file("gone.txt", "old"), bad = file("bad.txt", "old"),
                      missing = (dir / "missing.txt").string();
    start({grown, touched, gone, bad, missing}, 2);
    // The count includes bad.txt: a decoder that threw still finishes its file.
    ASSERT_TRUE(ready(4)); // the missing file is not prefetched at all

    file("grown.txt", "older");
    // The content and the size stay the same here, so only the modification time can give the
    // change away.
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(5));
    fs::remove(gone);
    EXPECT_EQ(prefetch->take(grown), std::nullopt);
    EXPECT_EQ(prefetch->take(touched), std::nullopt);
    EXPECT_EQ(prefetch->take(gone), std::nullopt);
    EXPECT_EQ(prefetch->take(bad), std::nullopt); // the decoder threw: the reader meets it again
    EXPECT_EQ(prefetch->take(missing), std::nullopt);
}

TEST_F(PrefetchTest, StopDropsResultsAndFilesNotBegunAndEndsAWait) {
    const std::string a = file("a.txt", "aaaa"), b = file("b.txt", "bbb"), c = file("c.txt", "cc");
    start({a, b, c}, 1, "a.txt");
    ASSERT_TRUE(begun(1));
    auto waiting = std::async(std::launch::async, [&] { return prefetch->take(a); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    // The worker is still held in the decoder at this point, so stop() has to end the reader's
    // wait without waiting for the decode itself.
    prefetch->stop();
    EXPECT_EQ(waiting.get(), std::nullopt);
    release();
    prefetch.reset();
    EXPECT_EQ(madeFiles(), std::vector<std::string>{"a.txt"}); // b and c were never begun
}
