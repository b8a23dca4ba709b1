#include "platform/assets/AssetManager.h"

#include "platform/assets/WorkerPool.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <httplib.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace kite;
namespace fs = std::filesystem;

namespace {

// An empty argument gives the assets folder itself, which the server test mounts.
std::string fixture(const std::string& relative) {
    return std::string(VELMI_FIXTURES) + "/assets/" + relative;
}

// Holds worker threads inside the asset manager's worker hook until the test lets them go.
class Gate {
public:
    // Runs on a worker: counts itself in, wakes waitInside, then sleeps until the gate is open or
    // a permit is left. Every notify wakes all the sleepers, so the condition is checked again
    // each time: with three held and one permit, the first to wake takes it and the other two
    // sleep on.
    void enter() {
        std::unique_lock lock(_mutex);
        ++_inside;
        _peak = std::max(_peak, _inside);
        _changed.notify_all();
        _changed.wait(lock, [this] { return _open || _permits > 0; });
        // A permit lets one thread through. Once the gate is open permits are not counted down, so
        // the number cannot fall below zero.
        if (!_open) --_permits;
        --_inside;
        _changed.notify_all();
    }
    // A permit given while nobody is held is kept, and the next thread to enter passes at once.
    void release() {
        std::lock_guard lock(_mutex);
        ++_permits;
        _changed.notify_all();
    }
    // Nothing closes the gate again, so threads that arrive later pass straight through.
    void openAll() {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    /// Waits (real time, workers need no loop to arrive) until exactly `count` threads are held.
    bool waitInside(int count) {
        // After a release the count dips until the next worker arrives, and this waits the dip
        // out. It returns false after 5 seconds without a match.
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(5), [&] { return _inside == count; });
    }
    // The largest number of threads inside at the same moment since the gate was made.
    int peak() {
        std::lock_guard lock(_mutex);
        return _peak;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    // All guarded by _mutex. _permits counts releases that no thread has used yet.
    int _inside = 0, _peak = 0, _permits = 0;
    bool _open = false;
};

// `gate` and `tempDir` stay empty unless a test sets them, and TearDown cleans up whichever it
// finds.
class AssetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop = EventLoop::useManualClock();
        setTraceSink([this](std::string_view line) {
            // Lines may be traced from worker threads, so the list has its own lock.
            std::lock_guard lock(_traceMutex);
            _traces.emplace_back(line);
        });
    }
    void TearDown() override {
        // First of all: a test that ended at a failed ASSERT may have left workers held, and
        // waitIdle would then never return.
        if (gate) gate->openAll();
        WorkerPool::shared().waitIdle();
        // Takes the answers still queued while the sink is in place and before the folder is
        // removed.
        loop->runDue();
        setTraceSink(nullptr);
        EventLog::setSink(nullptr);
        if (!tempDir.empty()) fs::remove_all(tempDir);
    }

    // Loads the queue and waits for the report of 1; returns every report.
    std::vector<double> loadAll(AssetManager& assets) {
        std::vector<double> reports;
        assets.loadQueue([&](double ratio) { reports.push_back(ratio); });
        EXPECT_TRUE(loop->runUntil([&] { return !reports.empty() && reports.back() == 1; }));
        // One more turn, so that a stray report after the final 1 would land in the list and be
        // noticed.
        loop->runDue();
        return reports;
    }

    bool traced(const std::string& part) {
        std::lock_guard lock(_traceMutex);
        return std::any_of(_traces.begin(), _traces.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    // A folder of `count` copies of a small picture, c0.png, c1.png, ...
    std::vector<std::string> copies(int count) {
        // Named by process and test, so runs side by side do not touch each other's files.
        tempDir =
            fs::temp_directory_path() / ("velmi-assets-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(tempDir);
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            std::string name = "c";
            name += std::to_string(i);
            name += ".png";
            paths.push_back((tempDir / name).string());
            // Overwriting lets a folder left behind under the same name be used again.
            fs::copy_file(fixture("pictures/red.png"), paths.back(), fs::copy_options::overwrite_existing);
        }
        return paths;
    }

    // Every file stops at the gate, whatever its source. The hook shares ownership, so the gate
    // lives as long as the hook does.
    void useGate(AssetManager& assets) {
        gate = std::make_shared<Gate>();
        assets.setWorkerHook([g = gate](const std::string&) { g->enter(); });
    }

    std::shared_ptr<EventLoop> loop;
    std::shared_ptr<Gate> gate;
    fs::path tempDir;

private:
    std::mutex _traceMutex;
    std::vector<std::string> _traces;
};

TEST_F(AssetManagerTest, EmptyQueueReportsOneBeforeLoadQueueReturns) {
    AssetManager assets;
    std::vector<double> reports;
    assets.loadQueue([&](double ratio) { reports.push_back(ratio); });
    // The loop has not run yet, so this report came from inside loadQueue itself.
    EXPECT_EQ(reports, std::vector<double>{1});
    EXPECT_FALSE(assets.isLoading());
}

TEST_F(AssetManagerTest, LoadsEveryKindByItsName) {
    AssetManager assets;
    assets.enqueue({fixture("pictures/red.png"), fixture("pictures/blue.jpg"), fixture("sound/beep.mp3"),
                    fixture("data/card.xml"), fixture("data/config.json"), fixture("font/digits.xml"),
                    fixture("atlas")});
    // Six single files, and two from the atlas folder, which is expanded as it is queued.
    EXPECT_EQ(assets.queueLength(), 8);
    auto reports = loadAll(assets);

    ASSERT_EQ(reports.size(), 8u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // Progress never goes back, and 1 is reported once only, so it can serve as the end signal.
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 1.0), 1);
    EXPECT_FALSE(assets.isLoading());
    EXPECT_EQ(assets.queueLength(), 0);

    ASSERT_TRUE(assets.getTexture("red"));
    EXPECT_DOUBLE_EQ(assets.getTexture("red")->width(), 2);
    ASSERT_TRUE(assets.getTexture("blue"));
    EXPECT_EQ(assets.getTexture("blue")->source()->width(), 8);

    ASSERT_TRUE(assets.getSound("beep"));
    // MP3 sound is stored in whole frames, so the decoded length is only near the nominal one.
    EXPECT_NEAR(assets.getSound("beep")->lengthMs(), 300, 30);

    // XML document and JSON, both behind a byte-order mark
    auto card = assets.getXml("card");
    ASSERT_TRUE(card);
    EXPECT_STREQ(card->document_element().name(), "Card");
    // The no-break space inside the value has to survive the parsing.
    EXPECT_STREQ(
        card->document_element().find_child_by_attribute("Item", "Id", "102").attribute("EN").value(),
        "ba\u00a0nana");
    ASSERT_TRUE(assets.getJson("config"));
    EXPECT_EQ((*assets.getJson("config"))["fps"], 24);

    // a font description is a font, not a document
    auto font = assets.getBitmapFont("digits");
    ASSERT_TRUE(font);
    EXPECT_EQ(assets.getXml("digits"), nullptr);
    EXPECT_EQ(font->lineHeight, 18);
    EXPECT_EQ(font->pages, std::vector<std::string>{"ui_0.png"});
    ASSERT_TRUE(font->glyph(U'0'));
    EXPECT_EQ(font->glyph(U'0')->xadvance, 9);
    // Kerning depends on the order of the pair: 1 then 0 moves closer by one, 0 then 1 does not.
    EXPECT_EQ(font->kerning(U'1', U'0'), -1);
    EXPECT_EQ(font->kerning(U'0', U'1'), 0);

    // the atlas takes the picture of its imagePath; its regions are textures of the manager
    auto atlas = assets.getTextureAtlas("ui_0");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(assets.getXml("ui_0"), nullptr);
    // The very same texture object, not a second copy of the picture.
    EXPECT_EQ(atlas->texture(), assets.getTexture("ui_0"));
    EXPECT_EQ(assets.getTexture("ui_yellow"), atlas->getTexture("ui_yellow"));
    EXPECT_DOUBLE_EQ(assets.getTexture("ui_yellow")->region().x, 16);
    // One sorted list holds both the atlas picture and its regions.
    EXPECT_EQ(assets.getTextureNames("ui_"), (std::vector<std::string>{"ui_0", "ui_green", "ui_yellow"}));

    assets.dispose();
    EXPECT_EQ(assets.getTexture("red"), nullptr);
    EXPECT_EQ(assets.getSound("beep"), nullptr);
    EXPECT_EQ(assets.getTextureAtlas("ui_0"), nullptr);
    EXPECT_EQ(assets.getTexture("ui_green"), nullptr);
}

TEST_F(AssetManagerTest, MissingAndCorruptFilesAreSkippedAndTheLoadEnds) {
    AssetManager assets;
    assets.enqueue({fixture("pictures/red.png"), fixture("pictures/nothing-here.png"),
                    fixture("pictures/corrupt.jpg"), fixture("pictures/blue.jpg")});
    auto reports = loadAll(assets);
    // A file that fails still counts as done. Four files give quarters, and the load reaches 1
    // with two of them unusable.
    EXPECT_EQ(reports, (std::vector<double>{0.25, 0.5, 0.75, 1}));
    EXPECT_TRUE(assets.getTexture("red"));
    EXPECT_TRUE(assets.getTexture("blue"));
    EXPECT_EQ(assets.getTexture("corrupt"), nullptr);
    EXPECT_EQ(assets.getTexture("nothing-here"), nullptr);
    EXPECT_TRUE(traced("nothing-here.png"));
    EXPECT_TRUE(traced("corrupt.jpg"));
}

// Every file that gives nothing reaches the skip listener with its name and why, before the report that
// counts it, whether pictures decode as they load or on demand. On demand, a PNG whose header reads but
// whose pixels do not is told when it is first decoded ahead, and dropped.
class SkippedFilesTest : public AssetManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SkippedFilesTest, EachSkippedFileIsToldWithItsNameAndReason) {
    const bool onDemand = GetParam();
    const auto files = copies(1); // c0.png, a sound picture
    const std::string empty = (tempDir / "empty.jpg").string();
    std::ofstream(empty, std::ios::binary).close();
    const std::string badPixels = (tempDir / "bad-pixels.png").string();
    {
        std::ifstream in(fixture("pictures/red.png"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t i = 0x2b; i < 0x35; ++i) // inside the IDAT chunk: the zlib stream after its header
            bytes[i] = char(0xab);
        std::ofstream(badPixels, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    AssetManager assets({.picturesOnDemand = onDemand});
    assets.enqueue(
        {files[0], fixture("pictures/nothing-here.png"), empty, fixture("pictures/corrupt.jpg"), badPixels});
    std::vector<std::string> told;
    std::vector<double> reports;
    bool awaitingReport = false; // a file skipped by the load is counted by the report that follows its call
    assets.setOnSkipped([&](const AssetManager::Skipped& s) {
        EXPECT_FALSE(awaitingReport) << s.name;
        awaitingReport = !(onDemand && s.name == "bad-pixels"); // that one is found by the decode ahead
        EXPECT_NE(s.source.find(s.name), std::string::npos) << s.source;
        told.push_back(s.name + ": " + s.reason);
    });
    if (onDemand) assets.keepDecoded({"c0", "bad-pixels"});
    assets.loadQueue([&](double ratio) {
        reports.push_back(ratio);
        awaitingReport = false;
    });
    ASSERT_TRUE(loop->runUntil([&] { return !reports.empty() && reports.back() == 1; }));
    WorkerPool::shared().waitIdle();
    loop->runDue();
    std::sort(told.begin(), told.end());
    ASSERT_EQ(told.size(), 4u);
    EXPECT_TRUE(told[0].starts_with(onDemand ? "bad-pixels: its pixels" : "bad-pixels: not a decodable PNG"))
        << told[0];
    EXPECT_TRUE(told[1].starts_with("corrupt: not a ")) << told[1];
    EXPECT_EQ(told[2], "empty: empty file");
    EXPECT_EQ(told[3], "nothing-here: missing file");
    EXPECT_TRUE(assets.getTexture("c0"));
    EXPECT_FALSE(assets.getTexture("bad-pixels"));
    EXPECT_EQ(assets.getTextureNames(), std::vector<std::string>{"c0"});
}

INSTANTIATE_TEST_SUITE_P(DecodedAtOnceOrOnDemand, SkippedFilesTest, ::testing::Bool());

TEST_F(AssetManagerTest, AtlasWithoutItsPictureIsSkipped) {
    AssetManager assets;
    // Only the description is queued, and loading it does not fetch the picture it names. The
    // trace gives the name of the missing picture.
    assets.enqueue(fixture("atlas/ui_0.xml"));
    loadAll(assets);
    EXPECT_EQ(assets.getTextureAtlas("ui_0"), nullptr);
    EXPECT_TRUE(traced("ui_0.png"));
}

TEST_F(AssetManagerTest, OptionsShapeTexturesBitmapsAndEvents) {
    std::vector<nlohmann::json> events;
    EventLog::setSink([&](const nlohmann::json& e) {
        if (e.value("kind", "") == "asset.load") events.push_back(e);
    });

    // With default options no bitmap is kept and no load event is logged.
    AssetManager quiet;
    quiet.enqueue(fixture("pictures/red.png"));
    loadAll(quiet);
    EXPECT_EQ(quiet.getBitmap("red"), nullptr);
    EXPECT_TRUE(events.empty());

    AssetManager verbose({.scaleFactor = 2, .mipmaps = true, .keepBitmaps = true, .verbose = true});
    verbose.enqueue({fixture("pictures/red.png"), fixture("atlas")});
    loadAll(verbose);
    // The picture is 2 pixels wide, and at scale 2 that makes a width of 1.
    EXPECT_DOUBLE_EQ(verbose.getTexture("red")->width(), 1);
    EXPECT_DOUBLE_EQ(verbose.getTexture("ui_green")->width(), 8); // 16 pixels at scale 2
    auto bitmap = verbose.getBitmap("red");
    ASSERT_TRUE(bitmap);
    // 2 by 2 pixels with four bytes each, red first and alpha last.
    EXPECT_EQ(bitmap->pixels.size(), 2u * 2 * 4);
    EXPECT_EQ(bitmap->pixels[0], 255); // red, opaque
    EXPECT_EQ(bitmap->pixels[3], 255);

    std::vector<std::string> seen;
    for (const auto& e : events)
        seen.push_back(e.value("name", "") + ":" + e.value("type", ""));
    // Two pictures and one atlas. The atlas regions log no events of their own, and since the
    // order is not fixed, the checks below search the list.
    ASSERT_EQ(events.size(), 3u);
    auto has = [&](const std::string& nameKind) {
        return std::find(seen.begin(), seen.end(), nameKind) != seen.end();
    };
    EXPECT_TRUE(has("red:texture"));
    EXPECT_TRUE(has("ui_0:texture"));
    EXPECT_TRUE(has("ui_0:atlas"));
}

TEST_F(AssetManagerTest, FoldersExpandRecursivelyInSortedOrder) {
    AssetManager assets;
    assets.enqueue(fixture("tree"));
    // Whole paths are compared, and '.' sorts before '/', so a.json comes before everything in the
    // folder a, and b.json comes last.
    std::vector<std::string> expected = {fixture("tree/a.json"), fixture("tree/a/c.json"),
                                         fixture("tree/a/sub/d.json"), fixture("tree/b.json")};
    EXPECT_EQ(assets.queued(), expected);
    loadAll(assets);
    // Names drop both the folder and the extension.
    EXPECT_EQ(assets.getJsonNames(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ((*assets.getJson("d"))["name"], "d");
}

TEST_F(AssetManagerTest, LaterFileOfTheSameNameWinsWhateverFinishesFirst) {
    // same/1/pic.png is 2 pixels wide, same/2/pic.png 4; the folder sorts 1 before 2.
    AssetManager sorted;
    sorted.enqueue(fixture("same"));
    loadAll(sorted);
    EXPECT_EQ(sorted.getTexture("pic")->source()->width(), 4);
    EXPECT_TRUE(traced("two textures named \"pic\""));

    // The earlier file is held back until the later one is in: it must not take the name back.
    AssetManager held;
    // Only the file under /1/ stops at this gate, so the later one overtakes it.
    gate = std::make_shared<Gate>();
    held.setWorkerHook([g = gate](const std::string& source) {
        if (source.find("/1/") != std::string::npos) g->enter();
    });
    held.enqueue({fixture("same/1/pic.png"), fixture("same/2/pic.png")});
    std::vector<double> reports;
    held.loadQueue([&](double ratio) { reports.push_back(ratio); });
    // The name appears while the first file is still held, so it can only come from the second.
    ASSERT_TRUE(loop->runUntil([&] { return held.getTexture("pic") != nullptr; }));
    EXPECT_EQ(held.getTexture("pic")->source()->width(), 4);
    // One permit is enough, as a single file is waiting.
    gate->release();
    ASSERT_TRUE(loop->runUntil([&] { return !reports.empty() && reports.back() == 1; }));
    EXPECT_EQ(held.getTexture("pic")->source()->width(), 4);
}

TEST_F(AssetManagerTest, NeverMoreThanThreeFilesAtOnce) {
    AssetManager assets;
    useGate(assets);
    assets.enqueue(copies(8));
    std::vector<double> reports;
    // Sampled at every report, to catch a moment when a finished file has been replaced too early.
    int mostInFlight = 0;
    assets.loadQueue([&](double ratio) {
        reports.push_back(ratio);
        mostInFlight = std::max(mostInFlight, assets.filesInFlight());
    });
    // The first three files count as in flight as soon as loadQueue returns, whether or not their
    // workers have reached the gate.
    EXPECT_EQ(assets.filesInFlight(), AssetManager::MAX_CONCURRENT);
    // A second loadQueue during a load throws, and the rounds below show that the running load is
    // not disturbed.
    EXPECT_THROW(assets.loadQueue(nullptr), std::logic_error);

    for (int released = 0; released < 8; ++released) {
        // Three are held while enough files remain: 3 for the first six rounds, then 2, then 1.
        int expected = std::min(3, 8 - released);
        ASSERT_TRUE(gate->waitInside(expected)) << "after " << released;
        EXPECT_LE(gate->peak(), 3);
        gate->release();
        // Taking each report before the next round ties one release to exactly one finished file.
        ASSERT_TRUE(loop->runUntil([&] { return int(reports.size()) == released + 1; }));
    }
    // Exactly three: the limit was reached as well as kept.
    EXPECT_EQ(gate->peak(), 3);
    EXPECT_LE(mostInFlight, 3);
    EXPECT_EQ(reports.back(), 1);
    EXPECT_EQ(assets.filesInFlight(), 0);
}

// The workers go through the queue on their own: every file is read and decoded while the loop runs
// nothing, and the loop then gets one report per file, in order, ending with exactly one 1.
TEST_F(AssetManagerTest, WorkersTakeTheNextFileWithoutWaitingForTheLoop) {
    AssetManager assets;
    // Owned jointly with the hook, as is the mutex, because worker threads write to the list.
    auto started = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    assets.setWorkerHook([started, mutex](const std::string& source) {
        std::lock_guard lock(*mutex);
        started->push_back(source);
    });
    const auto files = copies(8);
    assets.enqueue(files);
    std::vector<double> reports;
    assets.loadQueue([&](double ratio) { reports.push_back(ratio); });
    WorkerPool::shared().waitIdle();
    // Files in flight are those the workers still have. Results waiting for the loop are not
    // counted, so this is 0 before any report.
    EXPECT_EQ(assets.filesInFlight(), 0);
    EXPECT_TRUE(reports.empty());
    {
        std::lock_guard lock(*mutex);
        // Workers start files in no fixed order, so both lists are sorted. Comparing them whole
        // also shows a file that was read twice or left out.
        std::vector<std::string> sorted = *started;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected); // each file once, all before the loop took a result
    }
    // A single turn hands over all eight results.
    loop->runDue();
    ASSERT_EQ(reports.size(), 8u);
    for (std::size_t i = 0; i < reports.size(); ++i)
        EXPECT_DOUBLE_EQ(reports[i], double(i + 1) / 8);
    EXPECT_EQ(assets.getTextureNames().size(), 8u);
}

// Pictures on demand load as their files: each has its size and no pixels until it is named in
// keepDecoded, also when it arrives after being named; naming others frees the earlier ones.
TEST_F(AssetManagerTest, PicturesOnDemandHoldPixelsOnlyWhileKeptDecoded) {
    AssetManager assets({.picturesOnDemand = true});
    const auto files = copies(4);
    assets.enqueue(files);
    // Named before anything is loaded, so the wish must be remembered until the pictures arrive.
    assets.keepDecoded({"c0", "c1"});
    loadAll(assets);
    // The final report does not promise that the kept pictures are decoded, so the workers finish
    // first and the loop then takes the pixels.
    WorkerPool::shared().waitIdle();
    loop->runDue();
    // Width times height times four bytes: what one decoded picture adds to pixelBytes.
    const std::size_t picture = std::size_t(assets.getTexture("c0")->source()->width()) *
                                std::size_t(assets.getTexture("c0")->source()->height()) * 4;
    ASSERT_GT(picture, 0u);
    auto decoded = [&](const std::string& name) {
        return assets.getTexture(name)->source()->bitmap() != nullptr;
    };
    EXPECT_TRUE(decoded("c0"));
    EXPECT_TRUE(decoded("c1"));
    EXPECT_FALSE(decoded("c2"));
    EXPECT_EQ(assets.pixelBytes(), 2 * picture);

    assets.keepDecoded({"c3"});
    // Pixels no longer wanted go at once, before the loop runs, while those of c3 first need a
    // worker.
    EXPECT_FALSE(decoded("c0"));
    EXPECT_FALSE(decoded("c1"));
    WorkerPool::shared().waitIdle();
    loop->runDue();
    EXPECT_TRUE(decoded("c3"));
    EXPECT_EQ(assets.pixelBytes(), picture);

    // A picture that is not wanted any more when its decode comes back stays without pixels.
    assets.keepDecoded({"c2"});
    // Withdrawn before the loop has had a chance to take the decoded c2.
    assets.keepDecoded({});
    WorkerPool::shared().waitIdle();
    loop->runDue();
    EXPECT_EQ(assets.pixelBytes(), 0u);
    // Drawn anyway: the renderer makes the pixels then.
    EXPECT_TRUE(assets.getTexture("c2")->source()->restorePixels());
}

// A held load reads its first files and stops there (the wanted pictures among them still decode
// ahead); once resumed it goes on with the rest as an unheld load would: each file once, the reports
// in order.
TEST_F(AssetManagerTest, AHeldLoadStopsAfterItsFirstFilesUntilResumed) {
    AssetManager assets({.picturesOnDemand = true});
    auto read = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    assets.setWorkerHook([read, mutex](const std::string& source) {
        std::lock_guard lock(*mutex);
        read->push_back(fs::path(source).stem().string());
    });
    assets.enqueue(copies(8));
    assets.keepDecoded({"c0", "c5"});
    assets.holdAfter(4);
    std::vector<double> reports;
    assets.loadQueue([&](double ratio) { reports.push_back(ratio); });
    EXPECT_FALSE(assets.held()); // its first files are not in yet
    ASSERT_TRUE(loop->runUntil([&] { return reports.size() == 4; }));
    WorkerPool::shared().waitIdle();
    loop->runDue();
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_TRUE(assets.held());
    EXPECT_TRUE(assets.isLoading());
    EXPECT_EQ(assets.filesInFlight(), 0);
    EXPECT_FALSE(assets.getTexture("c4"));
    EXPECT_TRUE(assets.getTexture("c0")->source()->bitmap());
    {
        std::lock_guard lock(*mutex);
        std::vector<std::string> sorted = *read;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"c0", "c1", "c2", "c3"}));
    }

    assets.resume();
    EXPECT_FALSE(assets.held());
    ASSERT_TRUE(loop->runUntil([&] { return !reports.empty() && reports.back() == 1; }));
    ASSERT_EQ(reports.size(), 8u);
    for (std::size_t i = 0; i < reports.size(); ++i)
        EXPECT_DOUBLE_EQ(reports[i], double(i + 1) / 8);
    WorkerPool::shared().waitIdle();
    loop->runDue();
    EXPECT_TRUE(assets.getTexture("c0")->source()->bitmap());
    EXPECT_TRUE(assets.getTexture("c5")->source()->bitmap());
    EXPECT_EQ(assets.filesInFlight(), 0);
    std::lock_guard lock(*mutex);
    EXPECT_EQ(read->size(), 8u);
}

// A hold below the number of workers parks a slot at the start, and a resume while the other slots
// are still reading takes it up again; a hold past the last file ends with the load, and a purge ends
// a hold: the next load runs through.
TEST_F(AssetManagerTest, AHoldEndsWithAResumeMidFileTheLoadOrAPurge) {
    AssetManager assets({.picturesOnDemand = true});
    useGate(assets);
    const auto files = copies(6);
    assets.enqueue(files);
    assets.holdAfter(2);
    std::vector<double> reports;
    assets.loadQueue([&](double ratio) { reports.push_back(ratio); });
    ASSERT_TRUE(gate->waitInside(2));
    EXPECT_EQ(assets.filesInFlight(), 2);
    assets.resume();
    ASSERT_TRUE(gate->waitInside(3));
    EXPECT_EQ(assets.filesInFlight(), 3);
    gate->openAll();
    ASSERT_TRUE(loop->runUntil([&] { return !reports.empty() && reports.back() == 1; }));
    EXPECT_EQ(reports.size(), 6u);

    assets.enqueue(files);
    assets.holdAfter(10);
    assets.keepDecoded({"c1"});
    reports = loadAll(assets);
    EXPECT_EQ(reports.size(), 6u);
    EXPECT_FALSE(assets.held());
    // The load replaced c1's picture, maybe while the first one was still being decoded: the new one
    // is decoded in its turn.
    EXPECT_TRUE(loop->runUntil([&] { return assets.getTexture("c1")->source()->bitmap() != nullptr; }));

    assets.enqueue(files);
    assets.holdAfter(1);
    assets.loadQueue(nullptr);
    assets.purge();
    EXPECT_FALSE(assets.held());
    assets.enqueue(files);
    EXPECT_EQ(loadAll(assets).size(), 6u);
}

// A filter set on the manager reaches the pixels of every picture that arrives after it, each time they
// are made (with the load, ahead on a worker, again when drawn after they were freed); a picture that
// came before keeps its own.
TEST_F(AssetManagerTest, APictureFilterReachesEveryDecodeOfThePicturesArrivingAfterIt) {
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "decoded with the load");
        AssetManager assets({.picturesOnDemand = onDemand});
        const auto files = copies(2);
        assets.enqueue(files[0]);
        loadAll(assets);
        std::atomic<int> calls = 0;
        assets.setPictureFilter([&calls](Bitmap& b) {
            ++calls;
            for (std::size_t i = 0; i < b.pixels.size(); i += 4)
                b.pixels[i + 1] = 77;
        });
        assets.enqueue(files[1]);
        loadAll(assets);
        assets.keepDecoded({"c0", "c1"});
        WorkerPool::shared().waitIdle();
        loop->runDue();
        auto green = [&](const std::string& name) {
            const auto& b = assets.getTexture(name)->source()->bitmap();
            return b ? int(b->pixels[1]) : -1;
        };
        EXPECT_EQ(green("c1"), 77);
        EXPECT_EQ(green("c0"), 0); // red.png as it is
        EXPECT_EQ(calls, 1);
        if (!onDemand) continue;
        assets.keepDecoded({});
        ASSERT_EQ(green("c1"), -1);
        ASSERT_TRUE(assets.getTexture("c1")->source()->restorePixels());
        EXPECT_EQ(green("c1"), 77);
        EXPECT_EQ(calls, 2);
    }
}

TEST_F(AssetManagerTest, PurgeCancelsEvenFilesBeingDecoded) {
    AssetManager assets;
    useGate(assets);
    assets.enqueue(copies(5));
    std::vector<double> reports;
    assets.loadQueue([&](double ratio) { reports.push_back(ratio); });
    // Three files are with the workers and two are still queued, so purge has both kinds to
    // cancel.
    ASSERT_TRUE(gate->waitInside(3));

    assets.purge();
    // The load is over at once, although three workers are still held with its files.
    EXPECT_FALSE(assets.isLoading());
    gate->openAll();
    WorkerPool::shared().waitIdle();
    // The cancelled files count as in flight until their workers are through with them.
    ASSERT_TRUE(loop->runUntil([&] { return assets.filesInFlight() == 0; }));
    loop->runDue();
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(assets.getTextureNames().empty());

    // The manager loads again afterwards.
    assets.enqueue(fixture("pictures/red.png"));
    // One file, so one report of 1: nothing of the cancelled load is carried into this one.
    EXPECT_EQ(loadAll(assets), std::vector<double>{1});
    EXPECT_TRUE(assets.getTexture("red"));
}

TEST_F(AssetManagerTest, PurgeFromAProgressReportEndsTheLoad) {
    AssetManager assets;
    assets.enqueue(copies(6));
    std::vector<double> reports;
    assets.loadQueue([&](double ratio) {
        reports.push_back(ratio);
        // Purge runs while the manager is in the middle of calling this callback, so it has to
        // cope with its load ending there.
        assets.purge();
    });
    ASSERT_TRUE(loop->runUntil([&] { return !reports.empty(); }));
    WorkerPool::shared().waitIdle();
    ASSERT_TRUE(loop->runUntil([&] { return assets.filesInFlight() == 0; }));
    // Six files were queued, but no report follows the one that purged.
    EXPECT_EQ(reports.size(), 1u);
    // Not even the picture behind that first report is left.
    EXPECT_TRUE(assets.getTextureNames().empty());
}

TEST_F(AssetManagerTest, DisposeKeepsTheLoadGoing) {
    AssetManager assets;
    useGate(assets);
    assets.enqueue(copies(4));
    std::vector<double> reports;
    assets.loadQueue([&](double ratio) { reports.push_back(ratio); });
    // One permit lets a single file finish. It may be given before any worker arrives, since the
    // gate keeps it.
    gate->release();
    ASSERT_TRUE(loop->runUntil([&] { return reports.size() == 1; }));
    // Drops the one texture loaded so far but leaves the queue and the files in flight alone,
    // unlike purge.
    assets.dispose();
    EXPECT_TRUE(assets.getTextureNames().empty());
    gate->openAll();
    ASSERT_TRUE(loop->runUntil([&] { return !reports.empty() && reports.back() == 1; }));
    EXPECT_EQ(reports.size(), 4u);
    // Four files were loaded, and the one that was in before dispose does not come back.
    EXPECT_EQ(assets.getTextureNames().size(), 3u);
}

TEST_F(AssetManagerTest, ResultsAfterDestructionAreDropped) {
    // On the heap, so that the test can destroy it in the middle of a load.
    auto assets = std::make_shared<AssetManager>();
    useGate(*assets);
    assets->enqueue(copies(5));
    int reports = 0;
    assets->loadQueue([&](double) { ++reports; });
    ASSERT_TRUE(gate->waitInside(3));
    // The manager goes while three workers are inside its hook. The fixture's share keeps the gate
    // alive for them.
    assets.reset();
    gate->openAll();
    WorkerPool::shared().waitIdle();
    loop->runDue(); // the workers' answers find no manager
    EXPECT_EQ(reports, 0);
}

TEST_F(AssetManagerTest, LoadsUrlsFromAServer) {
    httplib::Server server;
    ASSERT_TRUE(server.set_mount_point("/", fixture("")));
    server.set_keep_alive_max_count(1); // so that stop() need not wait for idle connections
    // The system picks a free port. Binding before the thread starts makes the number known when
    // the addresses are built.
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    AssetManager assets;
    // The query is not part of the name, so this picture is "red". The atlas description is queued
    // ahead of its picture and still finds it.
    assets.enqueue({base + "pictures/red.png?v=3", base + "atlas/ui_0.xml", base + "atlas/ui_0.png",
                    base + "sound/beep.mp3", base + "pictures/gone.png"});
    auto reports = loadAll(assets);
    // Stopped and joined before any check. A std::thread destroyed while still joinable ends the
    // program, so no ASSERT may return between its start and this point.
    server.stop();
    serving.join();

    // The file the server does not have is reported like the others, and its 404 is traced.
    EXPECT_EQ(reports.size(), 5u);
    EXPECT_TRUE(assets.getTexture("red"));
    EXPECT_TRUE(assets.getSound("beep"));
    ASSERT_TRUE(assets.getTextureAtlas("ui_0"));
    EXPECT_EQ(assets.getTextureAtlas("ui_0")->texture(), assets.getTexture("ui_0"));
    EXPECT_EQ(assets.getTexture("gone"), nullptr);
    EXPECT_TRUE(traced("404"));
}

} // namespace
