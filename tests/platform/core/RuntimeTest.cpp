/*
 * Drives the one process-wide Runtime through key dispatch, lifecycle calls, quitting, memory
 * reclaim and the choice of its folders. Because that object outlives each test, the fixture
 * resets it before and after, puts a manual-clock loop in place and records the reported events
 * for the tests to inspect. Environment variables are process-wide too, so the folder tests change
 * them through a scope guard that puts the former values back.
 */
#include "platform/core/Runtime.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kite;
namespace fs = std::filesystem;

namespace {

/// Sets an environment variable for the test's duration and restores it afterwards.
class ScopedEnv {
public:
    // The old value is copied before the change, since setenv or unsetenv may invalidate the
    // pointer getenv returned. A null value removes the variable for the scope, so a setting in
    // the developer's shell cannot decide the test.
    ScopedEnv(const char* name, const char* value) : _name(name) {
        if (const char* old = std::getenv(name)) _old = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (_old) {
            setenv(_name, _old->c_str(), 1);
        } else {
            unsetenv(_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests here pass string
    // literals.
    const char* _name;
    // Empty when the variable was unset, which is different from set to an empty string; the
    // destructor relies on this to choose between unsetting and restoring.
    std::optional<std::string> _old;
};

class RuntimeTest : public ::testing::Test {
protected:
    // Only removes tmp and does not create it, so the storage tests also show that missing parent
    // folders get made. The sink goes in after the reset, so events starts with what the test
    // itself causes.
    void SetUp() override {
        EventLoop::useManualClock();
        Runtime::instance().reset();
        EventLog::setSink([this](const nlohmann::json& e) { events.push_back(e); });
        tmp = fs::temp_directory_path() / ("velmi-runtime-" + std::to_string(getpid()));
        fs::remove_all(tmp);
    }
    // The sink goes first because its lambda captures this fixture, which is destroyed soon after.
    // The identity is put back to a default one so that a prefix or folder set by one test does
    // not reach the next.
    void TearDown() override {
        EventLog::setSink(nullptr);
        Runtime::instance().reset();
        Runtime::instance().setIdentity({});
        EventLoop::setMain(nullptr);
        fs::remove_all(tmp);
    }
    Runtime& rt = Runtime::instance();
    std::vector<nlohmann::json> events;
    fs::path tmp;
};

TEST_F(RuntimeTest, KeyListenersRunInOrderUntilOneStops) {
    std::vector<std::string> calls;
    rt.addKeyListener([&](KeyboardEvent&) { calls.push_back("a"); });
    // Stops the chain only for BACK: that dispatch gives a, b, while LEFT passes through to c.
    ListenerId b = rt.addKeyListener([&](KeyboardEvent& e) {
        calls.push_back("b");
        if (e.keyCode() == KeyCode::BACK) {
            e.stopImmediatePropagation();
            e.preventDefault();
        }
    });
    rt.addKeyListener([&](KeyboardEvent&) { calls.push_back("c"); });

    KeyboardEvent back(KeyCode::BACK);
    rt.dispatchKey(back);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    KeyboardEvent left(KeyCode::LEFT);
    rt.dispatchKey(left);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a", "b", "c"}));

    // Each dispatch reports one event, whether or not a listener stopped it, and "cancelled"
    // carries the outcome of preventDefault. ASSERT ends the test here before the indexing below
    // could go out of range.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["kind"], "key");
    EXPECT_EQ(events[0]["code"], KeyCode::BACK);
    EXPECT_EQ(events[0]["cancelled"], true);
    EXPECT_EQ(events[1]["code"], KeyCode::LEFT);
    EXPECT_EQ(events[1]["cancelled"], false);

    rt.removeKeyListener(b);
    EXPECT_FALSE(rt.hasKeyListener(b));
}

TEST_F(RuntimeTest, KeyListenerRemovedDuringDispatchIsNotCalled) {
    std::vector<std::string> calls;
    // Declared ahead of the first listener, which captures it by reference, and filled in once the
    // second is registered; by the time of the dispatch it holds the real id.
    ListenerId second = 0;
    rt.addKeyListener([&](KeyboardEvent&) {
        calls.push_back("first");
        rt.removeKeyListener(second);
        rt.addKeyListener([&](KeyboardEvent&) { calls.push_back("late"); });
    });
    second = rt.addKeyListener([&](KeyboardEvent&) { calls.push_back("second"); });
    KeyboardEvent e(KeyCode::ENTER);
    rt.dispatchKey(e);
    // "late" is missing as well: a listener added during a dispatch does not take part in that
    // dispatch.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST_F(RuntimeTest, LifecycleListenersByKind) {
    std::vector<std::string> calls;
    rt.addActivateListener([&] { calls.push_back("activate"); });
    ListenerId d = rt.addDeactivateListener([&] { calls.push_back("deactivate"); });
    rt.dispatchDeactivate();
    rt.dispatchActivate();
    rt.removeLifecycleListener(d);
    // With its listener removed, this second deactivation adds nothing to calls.
    rt.dispatchDeactivate();
    EXPECT_EQ(calls, (std::vector<std::string>{"deactivate", "activate"}));
}

TEST_F(RuntimeTest, QuitSetsFlagsCallsTheBackendAndReports) {
    int backendStatus = -1;
    bool flaggedBeforeBackend = false;
    // Records the flag from inside the callback, to prove that quitRequested() is already true
    // when the backend is told.
    rt.onQuit = [&](int status) {
        backendStatus = status;
        flaggedBeforeBackend = rt.quitRequested();
    };
    rt.quit(3);
    EXPECT_TRUE(rt.quitRequested());
    EXPECT_EQ(rt.exitStatus(), 3);
    EXPECT_EQ(backendStatus, 3);
    EXPECT_TRUE(flaggedBeforeBackend);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["kind"], "quit");
    EXPECT_EQ(events[0]["status"], 3);

    rt.reset();
    EXPECT_FALSE(rt.quitRequested());
    EXPECT_EQ(rt.exitStatus(), 0);
}

TEST_F(RuntimeTest, KeepAwakeTellsTheBackend) {
    std::vector<bool> told;
    rt.onKeepAwakeChanged = [&](bool v) { told.push_back(v); };
    rt.setKeepAwake(true);
    EXPECT_TRUE(rt.keepAwake());
    rt.setKeepAwake(false);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(RuntimeTest, AReclaimTellsTheBackendAtOnceOrOnceInTheNextTurn) {
    // Replaces the loop from SetUp to get a handle on it, as the deferred reclaim needs runDue()
    // to go through.
    auto loop = EventLoop::useManualClock();
    int told = 0;
    rt.onReclaim = [&] { ++told; };
    rt.reclaimMemory(true);
    EXPECT_EQ(told, 1);
    // Two deferred requests before the loop turns merge into one call: told stays 1 until
    // runDue(), then becomes 2, not 3.
    rt.reclaimMemory(false);
    rt.reclaimMemory(false);
    EXPECT_EQ(told, 1);
    loop->runDue();
    EXPECT_EQ(told, 2);
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
TEST_F(RuntimeTest, AReclaimReportsTheHeapOnlyWhenAsked) {
    AppIdentity id;
    id.envPrefix = "VELMI_";
    rt.setIdentity(id);
    auto heapEvents = [&] {
        std::vector<nlohmann::json> found;
        for (const auto& e : events)
            if (e["kind"] == "heap") found.push_back(e);
        return found;
    };
    {
        ScopedEnv off("VELMI_EVENTS_HEAP", nullptr);
        rt.reclaimMemory(true);
        EXPECT_TRUE(heapEvents().empty());
    }
    ScopedEnv on("VELMI_EVENTS_HEAP", "1");
    // This first report is the baseline, heap[0]; the one after the 8 MiB block is allocated
    // becomes heap[1]. The reclaim in the scope above left no event, hence exactly two.
    rt.reclaimMemory(true);
    auto block = std::make_unique<std::vector<char>>(8 << 20, 'x'); // live across the next reclaim
    rt.reclaimMemory(true);
    const auto heap = heapEvents();
    ASSERT_EQ(heap.size(), 2u);
    for (const char* field : {"inUse", "mapped", "arenas", "free", "top"})
        EXPECT_TRUE(heap[1][field].is_number_unsigned()) << field;
#if !defined(__SANITIZE_ADDRESS__)
    // The block is allocated memory (glibc maps a block that large by itself), not free space.
    EXPECT_GE(heap[1]["inUse"].get<double>() - heap[0]["inUse"].get<double>(), double(8 << 20));
    // The fields are unsigned, so they are read as double: a fall would then show as a negative
    // difference instead of wrapping to a huge one.
    EXPECT_GE(heap[1]["mapped"].get<double>() - heap[0]["mapped"].get<double>(), double(8 << 20));
#endif
}
#endif

TEST_F(RuntimeTest, StorageDirFromEnvironmentCreatedPrivate) {
    AppIdentity id;
    id.envPrefix = "VELMI_";
    id.dataFolder = "velmi";
    rt.setIdentity(id);
    {
        ScopedEnv storage("VELMI_STORAGE_DIR", (tmp / "explicit").c_str());
        // An explicit storage variable is taken as it stands, without the data folder "velmi"
        // appended, unlike the two fallbacks below.
        fs::path dir = rt.storageDir();
        EXPECT_EQ(dir, tmp / "explicit");
        ASSERT_TRUE(fs::is_directory(dir));
        // The mask drops the special mode bits, leaving the comparison to rwx for the owner and
        // nothing for group or others.
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    {
        ScopedEnv storage("VELMI_STORAGE_DIR", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", (tmp / "xdg").c_str());
        EXPECT_EQ(rt.storageDir(), tmp / "xdg" / "velmi");
        EXPECT_TRUE(fs::is_directory(tmp / "xdg" / "velmi"));
    }
    {
        // Both earlier choices must be unset for HOME to be reached: the order is the program's
        // own variable, then XDG_DATA_HOME, then .local/share under HOME.
        ScopedEnv storage("VELMI_STORAGE_DIR", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", (tmp / "home").c_str());
        EXPECT_EQ(rt.storageDir(), tmp / "home" / ".local" / "share" / "velmi");
    }
    rt.setStorageDir(tmp / "set");
    EXPECT_EQ(rt.storageDir(), tmp / "set");
    EXPECT_TRUE(fs::is_directory(tmp / "set"));
}

TEST_F(RuntimeTest, AStorageDirThatExistsOpenIsMadePrivate) {
    fs::create_directories(tmp / "open");
    // Set explicitly because the umask may have narrowed the mode create_directories gave.
    fs::permissions(tmp / "open", fs::perms::all, fs::perm_options::replace);
    rt.setStorageDir(tmp / "open");
    rt.storageDir();
    EXPECT_EQ(fs::status(tmp / "open").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(RuntimeTest, StorageDirThatCannotBeCreatedDoesNotThrow) {
    fs::create_directories(tmp);
    { std::ofstream(tmp / "file") << "x"; }
    // A regular file stands where a parent folder is needed, so creation fails whatever rights the
    // test runs with.
    rt.setStorageDir(tmp / "file" / "sub");
    EXPECT_NO_THROW(rt.storageDir());
    EXPECT_FALSE(fs::exists(tmp / "file" / "sub"));
}

TEST_F(RuntimeTest, StorageDirAndDescriptorFollowTheProgramsIdentity) {
    AppIdentity id;
    id.envPrefix = "OTHER_";
    id.dataFolder = "other";
    id.descriptorFile = "other-app.xml";
    rt.setIdentity(id);
    ScopedEnv velmi("VELMI_STORAGE_DIR", (tmp / "velmi").c_str());
    // Unset so that the fallback to XDG_DATA_HOME is really taken; the inner scope below sets it,
    // and leaving that scope unsets it again.
    ScopedEnv other("OTHER_STORAGE_DIR", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", (tmp / "xdg").c_str());
    EXPECT_EQ(rt.storageDir(), tmp / "xdg" / "other"); // another program's variable is not looked at
    {
        ScopedEnv own("OTHER_STORAGE_DIR", (tmp / "own").c_str());
        EXPECT_EQ(rt.storageDir(), tmp / "own");
    }
    rt.setInstallDir("/opt/other");
    EXPECT_EQ(rt.descriptorFile(), fs::path("/opt/other/other-app.xml"));
}

TEST_F(RuntimeTest, DescriptorFileDefaultsToTheInstallDir) {
    // The install folder is the current directory until one is set.
    EXPECT_EQ(rt.installDir(), fs::path("."));
    AppIdentity id;
    id.descriptorFile = "velmi-app.xml";
    rt.setIdentity(id);
    rt.setInstallDir("/opt/velmi");
    EXPECT_EQ(rt.descriptorFile(), fs::path("/opt/velmi/velmi-app.xml"));
    // A descriptor path set explicitly replaces the one built from the install folder and the
    // identity's file name.
    rt.setDescriptorFile("/etc/other.xml");
    EXPECT_EQ(rt.descriptorFile(), fs::path("/etc/other.xml"));
}

} // namespace
