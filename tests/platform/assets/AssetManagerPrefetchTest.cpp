/*
 * Checks what a load does with files that the static AssetManager::prefetch has already read: it
 * takes them when options, size and modification time match, and otherwise reads the disk. The
 * prefetched files belong to no single manager, so each test starts its own prefetch and TearDown
 * ends it. A test waits in real time for the prefetch, changes a file on disk, then loads the
 * folder on the manual loop. The value that comes out, old or new, tells which copy was used.
 */
#include "platform/assets/AssetManager.h"

#include "platform/assets/WorkerPool.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

using namespace kite;
namespace fs = std::filesystem;

namespace {

// A folder of a picture, a JSON document and an XML document, prefetched before each test's loads.
class AssetManagerPrefetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop = EventLoop::useManualClock();
        setTraceSink([this](std::string_view line) {
            // The lock lets a worker thread trace while the test thread searches the list in
            // traced().
            std::lock_guard lock(traceMutex);
            traces.emplace_back(line);
        });
        // Process id and test name keep two runs, or two tests, from sharing a folder.
        dir = fs::temp_directory_path() / ("velmi-prefetch-load-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        fs::copy_file(std::string(VELMI_FIXTURES) + "/assets/pictures/red.png", dir / "a.png");
        write("b.json", R"({"v":1})");
        write("c.xml", "<r/>");
    }
    void TearDown() override {
        // Prefetching ends first, then the workers finish and the loop takes their answers. Only
        // after that do the sink, which captures this fixture, and the folder go away.
        AssetManager::endPrefetch();
        WorkerPool::shared().waitIdle();
        loop->runDue();
        setTraceSink(nullptr);
        fs::remove_all(dir);
    }

    void write(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << content;
    }
    // Other content of the same size and modification time: only a prefetch that read it before can
    // deliver the old one.
    void replaceUnseen(const std::string& name, const std::string& content) {
        // Read before the write, which would move it. The size is up to the caller: {"v":1} and
        // {"v":2} are both 7 bytes.
        const auto time = fs::last_write_time(dir / name);
        write(name, content);
        fs::last_write_time(dir / name, time);
    }
    // Polls in real time, because the workers do not follow the manual clock. The last comparison
    // is exact, so too many files fail as well as a timeout after 5 seconds.
    bool prefetched(int count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (AssetManager::prefetchedFiles() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return AssetManager::prefetchedFiles() == count;
    }
    // Loads the whole folder and returns every progress report. `hooked`, if given, receives the
    // file names that passed through the worker hook.
    std::vector<double> load(AssetManager& assets, std::set<std::string>* hooked = nullptr) {
        // Shared with the hook, which stays installed in the manager after this call returns.
        auto seen = std::make_shared<std::pair<std::mutex, std::set<std::string>>>();
        assets.setWorkerHook([seen](const std::string& source) {
            std::lock_guard lock(seen->first);
            seen->second.insert(fs::path(source).filename().string());
        });
        assets.enqueue(dir.string());
        std::vector<double> reports;
        assets.loadQueue([&](double ratio) { reports.push_back(ratio); });
        EXPECT_TRUE(loop->runUntil([&] { return !reports.empty() && reports.back() == 1; }));
        if (hooked) *hooked = seen->second;
        return reports;
    }
    bool traced(const std::string& part) {
        std::lock_guard lock(traceMutex);
        return std::any_of(traces.begin(), traces.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    std::shared_ptr<EventLoop> loop;
    fs::path dir;
    std::mutex traceMutex;
    std::vector<std::string> traces;
};

} // namespace

TEST_F(AssetManagerPrefetchTest, ALoadTakesWhatWasMadeAheadAndReportsAsItWould) {
    AssetManager::prefetch({dir.string()}, AssetManager::Options{});
    ASSERT_TRUE(prefetched(3));
    replaceUnseen("b.json", R"({"v":2})");

    AssetManager assets;
    std::set<std::string> hooked;
    // Three files give one report each, in thirds, just as a load without a prefetch would.
    EXPECT_EQ(load(assets, &hooked), (std::vector<double>{1.0 / 3, 2.0 / 3, 1}));
    EXPECT_EQ(hooked, (std::set<std::string>{"a.png", "b.json", "c.xml"})); // the load's own steps stay
    EXPECT_EQ((*assets.getJson("b"))["v"], 1); // the prefetch's copy: the file was not read again
    ASSERT_TRUE(assets.getTexture("a"));
    EXPECT_EQ(assets.getTexture("a")->source()->width(), 2);
    ASSERT_TRUE(assets.getXml("c"));
    // Each copy leaves the store when it is taken: 3 before the load, 0 after it.
    EXPECT_EQ(AssetManager::prefetchedFiles(), 0);

    // Taken once: a second load reads the files.
    AssetManager again;
    load(again);
    EXPECT_EQ((*again.getJson("b"))["v"], 2);
}

TEST_F(AssetManagerPrefetchTest, OtherOptionsAndChangedFilesLoadAsBefore) {
    AssetManager::prefetch({dir.string()}, AssetManager::Options{});
    ASSERT_TRUE(prefetched(3));
    replaceUnseen("c.xml", "<s/>");

    // The prefetch ran with default options, so this one difference is enough to rule its copies
    // out.
    AssetManager::Options onDemand;
    onDemand.picturesOnDemand = true;
    AssetManager other(onDemand);
    load(other);
    EXPECT_STREQ(other.getXml("c")->document_element().name(), "s"); // decoded its own way: read again
    EXPECT_EQ(AssetManager::prefetchedFiles(), 3);                   // and nothing taken

    // Now 8 bytes against the 7 that were prefetched, so this copy no longer matches.
    write("b.json", R"({"v":22})"); // a new size
    AssetManager assets;
    load(assets);
    EXPECT_EQ((*assets.getJson("b"))["v"], 22);
    // The disk holds <s/>, but size and time still match, so the prefetched <r/> arrives. One
    // changed file does not spoil the others.
    EXPECT_STREQ(assets.getXml("c")->document_element().name(), "r");
}

TEST_F(AssetManagerPrefetchTest, AFailureIsMetAgainByTheLoadAndEndPrefetchDropsTheRest) {
    write("b.json", "{broken");
    AssetManager::prefetch({dir.string()}, AssetManager::Options{});
    // The broken file counts too: prefetched means dealt with, not parsed successfully.
    ASSERT_TRUE(prefetched(3));
    AssetManager assets;
    EXPECT_EQ(load(assets).back(), 1);
    EXPECT_TRUE(traced("b.json: not JSON")) << "the load reports the bad file as it always did";
    EXPECT_EQ(assets.getJson("b"), nullptr);

    // No load follows this prefetch, so only endPrefetch can bring the count back to 0.
    AssetManager::prefetch({dir.string()}, AssetManager::Options{});
    ASSERT_TRUE(prefetched(3));
    AssetManager::endPrefetch();
    EXPECT_EQ(AssetManager::prefetchedFiles(), 0);
}
