/*
 * Checks how App obtains, stores and recovers the device identifier and the push token, which
 * share one file on disk. Each fixture test works on real files in a fresh folder, and
 * TestStorage::restart stands for a new process by finishing pending writes and dropping loaded
 * state. No analytics service is installed at first, so App falls back on the identifier it
 * generates and keeps. The last test needs no storage and checks only which names and paths
 * SharedObject accepts.
 */
#include "NetTestSupport.h"

#include "platform/amf/SharedObject.h"
#include "platform/core/AtomicFile.h"
#include "utils/App.h"
#include "utils/AppTrack.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>

using kite::amf::SharedObject;
using velmi::App;
using velmi::AppTrack;

namespace {

class DeviceIdentityTest : public ::testing::Test {
protected:
    void TearDown() override { AppTrack::setService(nullptr); }

    std::filesystem::path storeFile() const {
        return SharedObject::fileFor(App::SHARE_OBJECT_DATA_NAME, App::SHARE_OBJECT_LOCAL_PATH);
    }
    // Files in the store's folder other than the store itself (left-over temporaries).
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> out;
        // The iterator throws if the folder does not exist, so call this only once the store has
        // been written.
        for (const auto& e : std::filesystem::directory_iterator(storeFile().parent_path()))
            if (e.path() != storeFile()) out.push_back(e.path().filename().string());
        return out;
    }

    // Lives as long as the fixture object, so the folder is removed only after TearDown has taken
    // the service out.
    TestStorage storage;
};

TEST_F(DeviceIdentityTest, DeviceUidIsGeneratedOnceAndKeptAcrossRestarts) {
    EXPECT_FALSE(std::filesystem::exists(storeFile()));
    std::string first = App::DEVICE_UID();
    // Groups of 8, 4, 4, 4 and 12 lowercase hex digits with four hyphens make 36 characters.
    EXPECT_TRUE(
        std::regex_match(first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    EXPECT_EQ(App::DEVICE_UID(), first); // the same while it is still being written
    // Writes happen in the background; the file must be complete before its content and mode are
    // examined.
    kite::finishFileWrites();
    EXPECT_EQ(SharedObject::getLocal(App::SHARE_OBJECT_DATA_NAME).get("deviceUid").asString(), first);
    TestStorage::restart();
    EXPECT_EQ(App::DEVICE_UID(), first);
    EXPECT_EQ(SharedObject::getLocal(App::SHARE_OBJECT_DATA_NAME).get("deviceUid").asString(), first);

    // Private to the application, apart from the settings, and written without leaving temporaries.
    struct stat st {};
    ASSERT_EQ(::stat(storeFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An ASSERT, because after a failed stat the structure could still hold the file's mode 0600,
    // which would pass the group and others check below.
    ASSERT_EQ(::stat(storeFile().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_TRUE(storeFile().string().starts_with(storage.dir.string()));
    EXPECT_NE(storeFile().filename(), "velmi.db");
    EXPECT_FALSE(std::filesystem::exists(storage.dir / "velmi.db"));
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(DeviceIdentityTest, AnalyticsIdentifierWinsAndLeavesTheKeptOneAlone) {
    EXPECT_EQ(App::TDID(), "");
    std::string kept = App::DEVICE_UID();
    auto analytics = std::make_shared<DeviceIdAnalytics>("TD-42");
    AppTrack::setService(analytics);
    EXPECT_EQ(App::TDID(), "TD-42");
    EXPECT_EQ(App::DEVICE_UID(), "TD-42");
    // The service's identifier is only answered, not stored, so the generated one remains to fall
    // back on.
    EXPECT_EQ(SharedObject::getLocal(App::SHARE_OBJECT_DATA_NAME).get("deviceUid").asString(), kept);
    // The fake is shared with AppTrack, so the change shows at the next call: the service is asked
    // each time.
    analytics->id = ""; // the service cannot give one today
    EXPECT_EQ(App::DEVICE_UID(), kept);
}

TEST_F(DeviceIdentityTest, PushTokenIsKeptAndTheLatestWins) {
    EXPECT_FALSE(App::APNS().has_value());
    std::string uid = App::DEVICE_UID();
    App::setAPNS("first-token");
    // Set with no wait in between, so the later token must win even if the first is still being
    // written.
    App::setAPNS("second-token");
    TestStorage::restart();
    EXPECT_EQ(App::APNS(), "second-token");
    EXPECT_EQ(App::DEVICE_UID(), uid) << "writing the token keeps the device identifier";
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(DeviceIdentityTest, DamagedStoreStartsAfresh) {
    for (std::string content : {std::string("garbage"), std::string("KSO\x01\x0a\x0b", 6), std::string()}) {
        // A store damaged at rest: the identifier of the round before is on disk, not still being written.
        kite::finishFileWrites();
        // In the first round nothing has been stored yet, and ofstream does not create missing
        // folders.
        std::filesystem::create_directories(storeFile().parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before App reads it.
        std::ofstream(storeFile(), std::ios::binary) << content;
        EXPECT_FALSE(App::APNS().has_value());
        std::string uid = App::DEVICE_UID();
        EXPECT_EQ(uid.size(), 36u);
        EXPECT_EQ(App::DEVICE_UID(), uid) << "the new identifier was written over the damaged store";
    }
}

TEST(SharedObject, NamesThatLeaveTheFolderAreProgrammingErrors) {
    // The path "/" is valid here and the name "ok" is valid in the next loop, so each exception
    // comes from the one bad argument.
    for (const char* name : {"", "..", "a/b", ".hidden", "a b"})
        EXPECT_THROW(SharedObject::fileFor(name, "/"), std::invalid_argument) << name;
    for (const char* path : {"", "relative", "/a/../b", "//", "/a//b"})
        EXPECT_THROW(SharedObject::fileFor("ok", path), std::invalid_argument) << path;
    EXPECT_EQ(SharedObject::fileFor("ok", "/a/b").parent_path().filename(), "b");
}

} // namespace
