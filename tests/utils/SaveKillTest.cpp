// kill -9 in the middle of saves: the settings file must always read as the dictionary of the last save
// that returned or of the one under way, never as something damaged or empty.

#include "StorageDirs.h"

#include "platform/amf/Amf.h"
#include "utils/AppFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace velmi {
namespace {

using kite::amf::Dictionary;
using kite::amf::Value;

constexpr int KILLS = 120;

Value generation(long n) {
    // Large enough that a write takes several system calls and its flush some time.
    return Value(Dictionary{{"backgroundMp3", n % 2 == 0},
                            {"generation", double(n)},
                            {"padding", std::string(200'000 + n % 7 * 1000, char('a' + n % 26))}});
}

long generationOf(const std::optional<Value>& value) {
    if (!value || !value->isDictionary()) return -1;
    auto g = value->asDictionary().get("generation");
    if (!g.isNumber()) return -1;
    long n = long(g.asDouble());
    return *value == generation(n) ? n : -1;
}

TEST(SaveKill, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
    test::StorageDirs dirs;
    auto file = AppFile::cacheFile("velmi.db");
    ASSERT_TRUE(AppFile::save(file, generation(0)));
    std::mt19937 random(20261224);
    long stored = 0; // the generation the file holds
    for (int kill = 0; kill < KILLS; ++kill) {
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the next generations for ever, telling each one that returned.
            ::close(pipeFds[0]);
            for (long n = stored + 1;; ++n) {
                if (!AppFile::save(file, generation(n))) ::_exit(3);
                if (::write(pipeFds[1], &n, sizeof n) != sizeof n) ::_exit(4);
            }
        }
        ::close(pipeFds[1]);
        // The kill comes at a random moment after the child's first finished save, however slow the
        // machine (or its emulator) is, so that every round also moves the file on.
        long told = stored;
        ASSERT_EQ(::read(pipeFds[0], &told, sizeof told), ssize_t(sizeof told)) << "the child saved nothing";
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself, status " << status;
        for (long n; ::read(pipeFds[0], &n, sizeof n) == sizeof n;)
            told = n;
        ::close(pipeFds[0]);

        long found = generationOf(AppFile::load(file));
        ASSERT_TRUE(found == told || found == told + 1)
            << "kill " << kill << ": the file holds generation " << found
            << ", the last save that returned was " << told;
        stored = found;
    }
    EXPECT_GE(stored, KILLS); // every round finished at least one save
    // What the killed writers left does not stand in the way of the next save.
    ASSERT_TRUE(AppFile::save(file, generation(stored + 1)));
    EXPECT_EQ(generationOf(AppFile::load(file)), stored + 1);
}

} // namespace
} // namespace velmi
