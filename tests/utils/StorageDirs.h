/*
 * Gives a test its own install and storage folders under the system's temporary folder and points
 * the shared runtime at them until the object is destroyed. Create it before any code that asks
 * the runtime for a path, and keep one at a time.
 */
#pragma once

#include "platform/core/Runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace velmi::test {

/// Fresh install and storage folders for one test, set on the runtime and removed afterwards.
class StorageDirs {
public:
    StorageDirs() {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info ? info->name() : "test") + "-" + std::to_string(::getpid());
        root = std::filesystem::temp_directory_path() / ("velmi-utils-" + name);
        // Clears what an earlier run with the same test name and process id may have left.
        std::filesystem::remove_all(root);
        install = root / "install";
        storage = root / "storage";
        // Only the install folder is made; the storage folder does not exist until something
        // creates it.
        std::filesystem::create_directories(install);
        kite::Runtime::instance().setInstallDir(install);
        kite::Runtime::instance().setStorageDir(storage);
    }
    ~StorageDirs() {
        kite::Runtime::instance().setInstallDir(".");
        kite::Runtime::instance().setStorageDir({});
        // The error code form does not throw on a file system error, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    StorageDirs(const StorageDirs&) = delete;
    StorageDirs& operator=(const StorageDirs&) = delete;

    /// Writes `bytes` to `file`, making its folders.
    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root, install, storage;
};

} // namespace velmi::test
