#include "platform/assets/AssetName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kite;

namespace {

struct NameCase {
    std::string input;
    std::optional<std::string> name;
    std::optional<std::string> extension;
};

const NameCase CASES[] = {
    {"assets/sound/a_bg.mp3", "a_bg", "mp3"},
    {"a.b.c", "a.b", "c"},
    {"dir/name.png?v=2", "name", "png"},
    {"x.tar-gz", "x", "tar-gz"},
    {"my%20song.mp3", "my song", "mp3"},
    {"C:\\assets\\ui\\x.png", "x", "png"},
    {"README", "README", std::nullopt},
    {"file.", "file.", std::nullopt},
    {"file.name with space", "file.name with space", std::nullopt},
    {"a/b/", std::nullopt, std::nullopt},
    // Beyond the table: the card files, a query holding slashes, the other separator, nothing at all.
    {"assets/mp3/1/101_cn.mp3", "101_cn", "mp3"},
    {"https://cdn.example.org/mp3/305_en.mp3?sig=a/b.c", "305_en", "mp3"},
    {"a\\b\\", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
};

TEST(AssetName, FollowsTheNamingTable) {
    for (const NameCase& c : CASES) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(getBasenameFromUrl(c.input), c.name);
        EXPECT_EQ(getExtensionFromUrl(c.input), c.extension);
    }
}

} // namespace
