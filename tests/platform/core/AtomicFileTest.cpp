#include "platform/core/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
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

} // namespace

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
    auto dir = freshDir();
    auto file = dir / "velmi.db";
    ASSERT_TRUE(kite::writeFileAtomically(file, bytes("first, and longer")));
    ASSERT_TRUE(kite::writeFileAtomically(file, bytes("second")));
    EXPECT_EQ(read(file), "second");
    EXPECT_FALSE(std::filesystem::exists(dir / "velmi.db.tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // private to the user
    // A temporary file left by a crash is written over.
    std::ofstream(dir / "velmi.db.tmp") << "half a fi";
    ASSERT_TRUE(kite::writeFileAtomically(file, bytes("third")));
    EXPECT_EQ(read(file), "third");
    EXPECT_FALSE(std::filesystem::exists(dir / "velmi.db.tmp"));
    std::filesystem::remove_all(dir);
}

TEST(AtomicFile, AFailureLeavesTheTargetAloneAndSaysWhy) {
    auto dir = freshDir();
    std::string why;
    EXPECT_FALSE(kite::writeFileAtomically(dir / "missing" / "velmi.db", bytes("x"), &why));
    EXPECT_FALSE(why.empty());
    // The target is a folder: the rename fails, the temporary file goes.
    std::filesystem::create_directories(dir / "taken" / "inside");
    why.clear();
    EXPECT_FALSE(kite::writeFileAtomically(dir / "taken", bytes("x"), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "inside"));
    EXPECT_FALSE(std::filesystem::exists(dir / "taken.tmp"));
    std::filesystem::remove_all(dir);
}
