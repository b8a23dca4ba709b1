#include "StorageDirs.h"

#include "platform/amf/Amf.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/EventLog.h"
#include "utils/AppData.h"
#include "utils/AppFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmi {
namespace {

using kite::amf::Dictionary;
using kite::amf::Value;
using test::StorageDirs;

class AppDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppData::resetForTests();
        kite::EventLog::setSink([this](const nlohmann::json& e) {
            // Other kinds of events are dropped, so the size of saves is the number of reported
            // saves.
            if (e.value("kind", "") == "settings.save") saves.push_back(e);
        });
    }
    void TearDown() override {
        // The sink captures this fixture and must not outlive it.
        kite::EventLog::setSink(nullptr);
        AppData::resetForTests();
    }

    std::filesystem::path settingsFile() const { return dirs.storage / "velmi.db"; }

    StorageDirs dirs;
    std::vector<nlohmann::json> saves;
};

TEST_F(AppDataTest, FirstRunCreatesTheFileWithTheDefaultBeforeAnySave) {
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    Dictionary& settings = AppData::settings();
    EXPECT_EQ(settings, (Dictionary{{"backgroundMp3", true}}));
    // Written behind the start: read back as written at once, and on disk once the writes are done.
    EXPECT_EQ(AppFile::load(settingsFile()), Value(Dictionary{{"backgroundMp3", true}}));
    kite::finishFileWrites();
    ASSERT_TRUE(std::filesystem::exists(settingsFile()));
    EXPECT_EQ(AppFile::load(settingsFile()), Value(Dictionary{{"backgroundMp3", true}}));
    EXPECT_TRUE(saves.empty()); // creating is not a save of the store
    // A key never written reads as no value, which readers take as 0.
    EXPECT_TRUE(settings.get(AppData::QUILLAN_QRCODE_KEY).isUndefined());
    EXPECT_EQ(settings.get(AppData::QUILLAN_QRCODE_KEY).asInt(), 0);
    // Later accesses give the same dictionary and never read the file again.
    std::filesystem::remove(settingsFile());
    EXPECT_EQ(&AppData::settings(), &settings);
}

TEST_F(AppDataTest, MusicTurnedOffSurvivesARestart) {
    AppData::settings().set(AppData::BACKGROUND_MP3_KEY, false);
    AppData::save();
    // Drops the dictionary in memory. The value checked next can then only come from the file.
    AppData::resetForTests();
    EXPECT_EQ(AppData::settings().get(AppData::BACKGROUND_MP3_KEY), Value(false));
}

TEST_F(AppDataTest, SaveReportsTheWholeDictionaryOnTheEventsChannel) {
    auto& settings = AppData::settings();
    settings.set(AppData::QUILLAN_ICON_TEST_KEY, 3);
    settings.set(AppData::QUILLAN_QRCODE_KEY, 1);
    // A null value is a real entry: it is saved and reported as null, unlike a key that was never
    // set.
    settings.set(AppData::QUILLAN_SID_KEY, nullptr);
    AppData::save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["settings"], nlohmann::json::parse(R"({"backgroundMp3":true,"quillanIconTest":3,
                                                              "quillanQrcode":1,"quillanDeviceSID":null})"));
    EXPECT_EQ(saves[0]["ok"], true);
    EXPECT_FALSE(saves[0].contains("error"));
    // Insertion order is kept in the file too.
    auto stored = AppFile::load(settingsFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->asDictionary(), settings);
}

TEST_F(AppDataTest, AnUnreadableFileIsReplacedByTheDefaults) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string array, whole;
    {
        AppFile::save(settingsFile(), Value(kite::amf::Array{1, 2}));
        array = StorageDirs::read(settingsFile());
        // A real settings file with the music off, to be cut short: none of it may survive.
        AppData::resetForTests();
        AppData::settings().set(AppData::BACKGROUND_MP3_KEY, false);
        AppData::settings().set(AppData::QUILLAN_SID_KEY, "S42");
        AppData::save();
        whole = StorageDirs::read(settingsFile());
    }
    ASSERT_GT(whole.size(), 20u);
    for (const auto& c : std::vector<Case>{{"zero bytes", ""},
                                           {"truncated in the header", whole.substr(0, 9)},
                                           {"truncated to the header", whole.substr(0, 16)},
                                           {"truncated in the stream", whole.substr(0, whole.size() / 2 + 8)},
                                           {"truncated by one byte", whole.substr(0, whole.size() - 1)},
                                           {"an array", array}}) {
        SCOPED_TRACE(c.name);
        AppData::resetForTests();
        // A file damaged at rest: the defaults of the case before are on disk, not still being written
        // (they would land over it, or be read back in its place).
        kite::finishFileWrites();
        StorageDirs::write(settingsFile(), c.bytes);
        EXPECT_EQ(AppData::settings(), (Dictionary{{"backgroundMp3", true}}));
        EXPECT_EQ(AppFile::load(settingsFile()), Value(Dictionary{{"backgroundMp3", true}}));
    }
}

TEST_F(AppDataTest, AFailedSaveSaysSoWithTheReasonAndTheNextSaveWritesAgain) {
    auto& settings = AppData::settings();
    settings.set(AppData::BACKGROUND_MP3_KEY, false);
    // Something that cannot be replaced by a file stands where the settings file goes.
    std::filesystem::remove(settingsFile());
    // A folder with something in it cannot be replaced by renaming a file over it, so the save
    // fails whatever rights the process has.
    std::filesystem::create_directories(settingsFile() / "inside");
    AppData::save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["ok"], false);
    EXPECT_FALSE(saves[0].value("error", "").empty()) << saves[0];
    EXPECT_EQ(saves[0]["settings"], nlohmann::json::parse(R"({"backgroundMp3":false})"));
    // A failed save does not undo the change in memory, which is what lets the second save write
    // it.
    EXPECT_EQ(settings.get(AppData::BACKGROUND_MP3_KEY), Value(false));

    std::filesystem::remove_all(settingsFile());
    AppData::save();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1]["ok"], true);
    EXPECT_EQ(AppFile::load(settingsFile()), Value(Dictionary{{"backgroundMp3", false}}));
}

// With no access there is no dictionary to write, so save() neither creates the file nor reports
// an event.
TEST_F(AppDataTest, SaveBeforeAnyAccessWritesNothing) {
    AppData::save();
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    EXPECT_TRUE(saves.empty());
}

} // namespace
} // namespace velmi
