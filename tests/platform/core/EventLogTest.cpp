/*
 * Checks the event log, which writes one JSON object per line to a file and hands the same event
 * to an optional sink, and the simpler trace function. Times come from the main event loop, so the
 * fixture installs a manual clock and the tests move it to get exact values. The log and its sink
 * are shared by the whole process, so each test has to leave them closed and cleared.
 */
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace kite;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop = EventLoop::useManualClock();
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share the name, so the file has to be removed after each.
        file = fs::temp_directory_path() / ("velmi-events-" + std::to_string(getpid()) + ".jsonl");
    }
    // The sinks capture local variables of the test body by reference, so they must be cleared
    // before another test emits. The log is closed before its file is removed.
    void TearDown() override {
        EventLog::close();
        EventLog::setSink(nullptr);
        EventLoop::setMain(nullptr);
        fs::remove(file);
    }
    std::shared_ptr<EventLoop> loop;
    fs::path file;
};

TEST_F(EventLogTest, LinesCarryTimeAndKindFirstAndAreFlushedAtOnce) {
    EXPECT_FALSE(EventLog::enabled());
    ASSERT_TRUE(EventLog::open(file.string()));
    EXPECT_TRUE(EventLog::enabled());
    // Times are written in milliseconds with one decimal: 12.345 becomes 12.3, and 0.01 later
    // 12.355 becomes 12.4.
    loop->advance(12.345, 0);
    EventLog::emit("sound.start", {{"url", "assets/mp3/1/101_cn.mp3"}, {"pos", 0}, {"channel", "voice"}});
    loop->advance(0.01, 0);
    EventLog::emit("ready");

    // Read while the log is still open: every line must already be on disk.
    auto lines = readLines(file);
    ASSERT_EQ(lines.size(), 2u);
    // After time and kind the fields come in alphabetical order, not in the order they were
    // passed.
    EXPECT_EQ(lines[0],
              R"({"t":12.3,"kind":"sound.start","channel":"voice","pos":0,"url":"assets/mp3/1/101_cn.mp3"})");
    EXPECT_EQ(lines[1], R"({"t":12.4,"kind":"ready"})");
}

TEST_F(EventLogTest, SinkSeesTheSameEvent) {
    std::vector<nlohmann::json> seen;
    EventLog::setSink([&](const nlohmann::json& e) { seen.push_back(e); });
    loop->advance(5, 0);
    // The event's own "t" must not replace the clock's time: the sink sees 5, not 99. No file is
    // open here, so a sink alone is enough to receive events.
    EventLog::emit("tap", {{"name", "mcItem4"}, {"t", 99}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (nlohmann::json{{"t", 5.0}, {"kind", "tap"}, {"name", "mcItem4"}}));
}

TEST_F(EventLogTest, AHugeTextIsShortenedWhereverItIsAndOneAtTheLimitIsKeptWhole) {
    ASSERT_TRUE(EventLog::open(file.string()));
    std::vector<nlohmann::json> seen;
    EventLog::setSink([&](const nlohmann::json& e) { seen.push_back(e); });
    const std::string atLimit(EventLog::MAX_TEXT_BYTES, 'a');
    const std::string huge(5'000'000, 'S');
    // A three-byte character that straddles the limit is left out whole, not cut in half.
    const std::string chinese = std::string(EventLog::MAX_TEXT_BYTES - 1, 'x') + "\xE4\xB8\xAD" + "tail";
    EventLog::emit("net.result", {{"result", {{"SID", huge}, {"list", {atLimit, chinese}}}}, {huge, 1}});

    ASSERT_EQ(seen.size(), 1u);
    const auto& e = seen[0];
    // A shortened text keeps its first MAX_TEXT_BYTES bytes, followed by an ellipsis and the
    // original size in bytes.
    const std::string shortHuge = std::string(EventLog::MAX_TEXT_BYTES, 'S') + "\xE2\x80\xA6 (5000000 bytes)";
    EXPECT_EQ(e["result"]["SID"], shortHuge);
    EXPECT_EQ(e["result"]["list"][0], atLimit);
    // Only MAX_TEXT_BYTES - 1 bytes are kept here, because the next character would need three and
    // just one is left. The size in the note is still that of the whole text.
    EXPECT_EQ(e["result"]["list"][1], std::string(EventLog::MAX_TEXT_BYTES - 1, 'x') + "\xE2\x80\xA6 (" +
                                          std::to_string(chinese.size()) + " bytes)");
    EXPECT_EQ(e[shortHuge], 1); // a key too
    auto lines = readLines(file);
    ASSERT_EQ(lines.size(), 1u);
    // Four texts of about the limit are in the line: the SID, both list entries and the long key.
    // The 200 leaves room for the notes and the JSON around them.
    EXPECT_LT(lines[0].size(), 4 * EventLog::MAX_TEXT_BYTES + 200);
    EXPECT_EQ(nlohmann::json::parse(lines[0]), e);
}

TEST_F(EventLogTest, UnopenableFileIsReportedAndNothingBreaks) {
    EXPECT_FALSE(EventLog::open((file / "no" / "such" / "dir").string()));
    EXPECT_FALSE(EventLog::enabled());
    EXPECT_NO_THROW(EventLog::emit("lost"));
}

TEST_F(EventLogTest, WorkersMayEmitConcurrently) {
    ASSERT_TRUE(EventLog::open(file.string()));
    constexpr int THREADS = 4, LINES = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < THREADS; ++w) {
        workers.emplace_back([w] {
            for (int i = 0; i < LINES; ++i)
                EventLog::emit("work", {{"worker", w}, {"i", i}});
        });
    }
    for (auto& t : workers)
        t.join();
    // Closed before reading, so that the count below sees all the lines written.
    EventLog::close();
    auto lines = readLines(file);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(THREADS * LINES));
    // Lines of different workers may mix in any order, so each worker has its own counter for the
    // next expected i.
    std::vector<int> next(THREADS, 0);
    for (const auto& line : lines) {
        auto e = nlohmann::json::parse(line); // throws on a torn line
        int w = e["worker"];
        EXPECT_EQ(e["i"], next[static_cast<std::size_t>(w)]++) << "lines of one worker stay in order";
    }
}

TEST(TraceTest, JoinsArgumentsAndGoesToTheSink) {
    std::vector<std::string> lines;
    setTraceSink([&](std::string_view line) { lines.emplace_back(line); });
    trace("loaded", "card", "in", 3, "ms");
    trace();
    // Clearing the sink sends later lines elsewhere, so the last trace must not show up in the
    // result. It also drops the reference to the local vector.
    setTraceSink(nullptr);
    trace("to stderr");
    EXPECT_EQ(lines, (std::vector<std::string>{"loaded card in 3 ms", ""}));
}

} // namespace
