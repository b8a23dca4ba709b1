// std::regex serves here as the reference for the name functions; GCC 12 warns falsely inside it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "platform/assets/AssetName.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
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

// Every short text over the characters that matter gives what the pattern itself gives.
TEST(AssetName, AgreesWithThePatternOnGeneratedTexts) {
    std::regex pattern;
    pattern.imbue(std::locale::classic());
    pattern.assign(NAME_REGEX, std::regex::ECMAScript);
    const std::vector<std::string> pieces = {"a",  "B", "1", ".",   "_",  "-",   "/",
                                             "\\", "?", " ", "%20", "\n", "\xc3"};
    std::mt19937 random(7);
    for (int i = 0; i < 50000; ++i) {
        std::string text;
        for (int k = int(random() % 11); k > 0; --k)
            text += pieces[random() % pieces.size()];
        std::string spaced = std::regex_replace(text, std::regex("%20"), " ");
        std::smatch m;
        bool found = !spaced.empty() && std::regex_search(spaced, m, pattern);
        SCOPED_TRACE(text);
        ASSERT_EQ(getBasenameFromUrl(text), found ? std::optional(m[1].str()) : std::nullopt);
        ASSERT_EQ(getExtensionFromUrl(text),
                  found && m[2].matched ? std::optional(m[2].str()) : std::nullopt);
    }
}

} // namespace
