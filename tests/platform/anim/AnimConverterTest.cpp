/*
 * Runs animation packages through AnimConverter and checks the bundle that comes out: its symbols,
 * the links between them, the pictures cut from atlases and the display objects made by name.
 * Conversion from folders completes through a callback on the event loop, so the tests must run
 * the loop before they look at the result, while build() works at once on packages an asset
 * manager already holds. A failed conversion never calls back; its reason is found in the trace.
 */
#include "platform/anim/AnimConverter.h"

#include "AnimTestSupport.h"
#include "platform/anim/ImageSymbol.h"
#include "platform/anim/MovieSymbol.h"
#include "platform/anim/TextSymbol.h"

#include <filesystem>
#include <fstream>

using namespace kite;
using namespace kite::test;
using nlohmann::json;

namespace {

// Wraps symbols in the smallest valid package. The atlases stay empty unless a test has image
// symbols, which must name an atlas listed here.
json packageOf(json symbols, json atlases = json::array()) {
    return {{"format", "kite-anim"}, {"version", 1}, {"atlases", atlases}, {"symbols", symbols}};
}

json movieShowing(const std::string& ref) {
    // nlohmann::json reads a brace list as an object only if each element is a pair starting with
    // a string. The extra braces around the layer and the keyframe are what make "layers" and
    // "keyframes" arrays of one object; removing a pair changes the shape.
    return {{"type", "movie"}, {"layers", {{{"name", "a"}, {"keyframes", {{{"ref", ref}}}}}}}};
}

json text() {
    return {{"type", "text"}, {"width", 10}, {"height", 10}};
}

} // namespace

class AnimConverterTest : public AnimTest {};

TEST_F(AnimConverterTest, ConvertsThePackageWithAndWithoutAnAssetManager) {
    for (bool withAssets : {true, false}) {
        // With a manager the atlas comes from what it has loaded already; without one the bundle
        // must load the package itself and keep the loaded assets in ownAssets. Both ways must
        // give the same symbols.
        auto assets = withAssets ? loadDemoAssets() : nullptr;
        std::shared_ptr<AnimBundle> bundle;
        AnimConverter::convert({demoFolder()}, assets, [&](std::shared_ptr<AnimBundle> b) { bundle = b; });
        EXPECT_EQ(bundle, nullptr) << "completes later, on the loop";
        loop->runUntil([&] { return bundle != nullptr; });
        ASSERT_NE(bundle, nullptr) << withAssets;

        EXPECT_EQ(bundle->symbolNames(), (std::vector<std::string>{"Bar", "Box", "Dot", "Leaf", "Once",
                                                                   "Spinner", "Title", "demo"}));
        EXPECT_EQ(bundle->ownAssets != nullptr, !withAssets);
        const auto& box = bundle->images.at("Box");
        ASSERT_NE(box->picture, nullptr);
        EXPECT_EQ(box->picture->width(), 32);
        auto atlasSource =
            (withAssets ? assets : bundle->ownAssets)->getTextureAtlas("demo_0")->texture()->source();
        // Comparing the source shows that the picture is a region of the atlas texture and not a
        // copy of its pixels. Dot, checked next, begins at x 32 of its atlas.
        EXPECT_EQ(box->picture->source(), atlasSource);
        EXPECT_EQ(bundle->images.at("Dot")->picture->region().x, 32);

        // References are linked to the symbols themselves.
        const auto& spinnerLayer = bundle->movies.at("demo")->layers[1];
        // The keyframes hold pointers to the very symbols in the bundle's maps, so playing a movie
        // needs no look-up by name.
        EXPECT_EQ(spinnerLayer.keyframes[0].movie, bundle->movies.at("Spinner"));
        EXPECT_EQ(bundle->movies.at("demo")->layers[0].keyframes[0].image, box);
        EXPECT_EQ(bundle->movies.at("demo")->layers[3].keyframes[0].text, bundle->texts.at("Title"));
    }
}

TEST_F(AnimConverterTest, MakesObjectsByNameAndNothingForUnknownNames) {
    auto bundle = demoBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_NE(bundle->createMovieClip("demo"), nullptr);
    EXPECT_NE(bundle->createImage("Box"), nullptr);
    EXPECT_NE(bundle->createTextField("Title"), nullptr);
    // createDisplayObject picks the class from the kind of symbol, while the typed calls above
    // give null for a name of another kind, as the checks below show.
    EXPECT_NE(std::dynamic_pointer_cast<MovieClip>(bundle->createDisplayObject("Spinner")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Image>(bundle->createDisplayObject("Box")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TextField>(bundle->createDisplayObject("Title")), nullptr);
    EXPECT_EQ(bundle->createImage("Box")->name(), "Box");

    EXPECT_EQ(bundle->createMovieClip("nothing"), nullptr);
    EXPECT_EQ(bundle->createMovieClip("Box"), nullptr); // not a movie
    EXPECT_EQ(bundle->createImage("demo"), nullptr);
    EXPECT_EQ(bundle->createTextField("Box"), nullptr);
    EXPECT_EQ(bundle->createDisplayObject("nothing"), nullptr);
    EXPECT_FALSE(bundle->hasSymbol("nothing"));

    // Disposed: nothing new, while what was made keeps its picture.
    auto image = bundle->createImage("Box");
    auto clip = bundle->createMovieClip("demo");
    // Disposal empties the bundle, but image and clip were made before it and hold what they need.
    // Making them after this call would give null.
    bundle->dispose();
    EXPECT_TRUE(bundle->isDisposed());
    EXPECT_EQ(bundle->createMovieClip("demo"), nullptr);
    EXPECT_TRUE(bundle->symbolNames().empty());
    EXPECT_NE(image->texture(), nullptr);
    clip->gotoAndStop(21); // a new instance from the linked symbols
    EXPECT_NE(clip->getChildByName("mcOnce"), nullptr);
}

TEST_F(AnimConverterTest, TakesOnlyPackageFoldersFromTheUrls) {
    const std::string fixtures = VELMI_FIXTURES;
    // Only the last entry is a package folder, and its trailing slash must not hide its name. The
    // other two are skipped, the wrong folder with a trace, and do not stop the conversion.
    const std::vector<std::string> urls = {fixtures + "/anim/demo/demo_0.xml", // a file
                                           fixtures + "/anim",                 // a folder that is no package
                                           demoFolder() + "/"};
    auto bundle = convert(urls, nullptr);
    EXPECT_TRUE(tracedContains("is not an animation package folder"));
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->hasSymbol("demo"));

    auto assets = loadDemoAssets();
    // The manager now has a valid package called "card", so a check by base name alone would
    // accept assets/card.json. The extension has to mark it as a file first.
    assets->addJson("card", packageOf({{"Junk", text()}})); // named like a file entry: still a file
    bundle = convert({"assets/card.json", "assets/sound", demoFolder()}, assets);
    ASSERT_NE(bundle, nullptr);
    EXPECT_FALSE(bundle->hasSymbol("Junk"));
    EXPECT_TRUE(bundle->hasSymbol("demo"));
}

TEST_F(AnimConverterTest, ABrokenOrMissingPackageNeverCompletesAndSaysWhy) {
    // In the first case keyframe 1 lasts 3 frames, 1 to 3, so a second one at frame 2 overlaps.
    // The atlas cases are well formed by themselves: demo_0 is loaded but has no such region, and
    // broken_0 is listed but was never loaded. The last two are loops, through another movie and
    // direct, which would nest clips without end if they were linked.
    const std::vector<std::pair<json, std::string>> broken = {
        {packageOf({{"M",
                     {{"type", "movie"},
                      {"layers", {{{"name", "a"}, {"keyframes", {{{"duration", 3}}, {{"frame", 2}}}}}}}}}}),
         "package \"broken\": symbol \"M\", layer \"a\", keyframe 2: frame 2 overlaps"},
        {{{"format", "flump"}, {"version", 1}, {"symbols", json::object()}},
         "\"format\" must be \"kite-anim\""},
        {packageOf({{"M", movieShowing("Ghost")}}), "unknown symbol \"Ghost\""},
        {packageOf({{"I", {{"type", "image"}, {"atlas", "demo_0"}, {"texture", "nope"}}}}, {"demo_0"}),
         "symbol \"I\": atlas \"demo_0\" has no region \"nope\""},
        {packageOf({{"I", {{"type", "image"}, {"atlas", "broken_0"}, {"texture", "x"}}}}, {"broken_0"}),
         "atlas \"broken_0\" is not loaded"},
        {packageOf({{"A", movieShowing("B")}, {"B", movieShowing("A")}}), "contains itself"},
        {packageOf({{"A", movieShowing("A")}}), "symbol \"A\" contains itself (A > A)"},
    };
    for (const auto& [description, reason] : broken) {
        auto assets = loadDemoAssets();
        // The description is stored under "broken", the last part of the URL passed below, so no
        // folder of that name has to exist.
        assets->addJson("broken", description);
        EXPECT_EQ(convert({"somewhere/broken"}, assets), nullptr) << reason;
        EXPECT_TRUE(tracedContains(reason)) << reason;
    }

    // Missing: a folder that does not exist, with and without an asset manager.
    for (auto assets : {std::shared_ptr<AssetManager>(), loadDemoAssets()}) {
        EXPECT_EQ(convert({std::string(VELMI_FIXTURES) + "/anim/missing"}, assets), nullptr);
        EXPECT_TRUE(tracedContains("no animation package among"));
    }
}

TEST_F(AnimConverterTest, ABrokenFileOnDiskNeverCompletes) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(VELMI_BINARY_DIR) / "anim-test" / "bad";
    fs::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // convert reads the file. The file has the folder's name because that is how a package's
    // description is found.
    std::ofstream(dir / "bad.json")
        << R"({"format": "kite-anim", "version": 1, "symbols": {"x": {"type": "movie"}}})";
    EXPECT_EQ(convert({dir.string()}, nullptr), nullptr);
    EXPECT_TRUE(tracedContains("package \"bad\": symbol \"x\": \"layers\" is missing"));
}

TEST_F(AnimConverterTest, MergesPackagesTheLaterNameWinning) {
    AssetManager assets;
    assets.addJson("first",
                   packageOf({{"main", movieShowing("Part")}, {"Part", text()}, {"OnlyFirst", text()}}));
    json part = text();
    part["text"] = "second";
    assets.addJson("second", packageOf({{"Part", part}}));
    std::string why;
    // The order of the names decides which symbol wins: the second package's Part replaces the
    // first one's, and OnlyFirst, which has no rival, stays.
    auto bundle = AnimConverter::build({"first", "second"}, assets, &why);
    ASSERT_NE(bundle, nullptr) << why;
    EXPECT_TRUE(bundle->hasSymbol("OnlyFirst"));
    EXPECT_EQ(bundle->createTextField("Part")->text(), "second");
    // The earlier package's movie shows the later symbol, like any look-up by that name.
    auto main = bundle->createMovieClip("main");
    // The child is called "a" after the layer that movieShowing makes, since its keyframe gives no
    // name of its own.
    EXPECT_EQ(child<TextField>(main, "a")->text(), "second");
    EXPECT_TRUE(tracedContains("symbol \"Part\" of package \"second\" replaces"));
}

// A program that ends while a conversion loads its own package cancels it: the load's manager, which holds
// itself while it loads, lets go, and so does everything the completion holds.
TEST_F(AnimConverterTest, CancelledLoadsLetGoOfTheirManagerAndCompleteNothing) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    bool completed = false;
    // The callback keeps its own copy of held, so once the local pointer is reset, watch expires
    // only when the callback itself is destroyed. Had it run instead, completed would be true.
    AnimConverter::convert({demoFolder()}, nullptr,
                           [&completed, held](std::shared_ptr<AnimBundle>) { completed = held != nullptr; });
    held.reset();
    EXPECT_FALSE(watch.expired()) << "the load holds its completion";
    AnimConverter::cancelLoads();
    // Letting go may need further turns of the loop, so the test waits for it, with a limit,
    // instead of checking straight after the cancel.
    loop->runUntil([&] { return watch.expired(); }, 5000);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(completed);
}
