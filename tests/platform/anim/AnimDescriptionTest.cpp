/*
 * Tests the step that turns a package's JSON into typed symbols, without loading atlases or making
 * display objects. AnimDescription::parse either returns a complete description with the defaults
 * filled in, or returns null and writes the reason to the string it is given. The tests cover both
 * outcomes, and the last one parses the example in the format document so that the document and
 * the parser stay in step.
 */
#include "platform/anim/AnimDescription.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace kite;
using nlohmann::json;

namespace {

// The defaults make the package valid by itself, so a refusal in the tests below comes from the
// part a case has changed.
json package(json symbols, json atlases = json::array()) {
    return {{"format", "kite-anim"}, {"version", 1}, {"atlases", atlases}, {"symbols", symbols}};
}

json movie(json layers) {
    return {{"type", "movie"}, {"layers", layers}};
}

json layer(const std::string& name, json keyframes) {
    return {{"name", name}, {"keyframes", keyframes}};
}

} // namespace

TEST(AnimDescription, FillsInTheDefaults) {
    // Layer a starts at frame 1 by default and holds its first keyframe for 3 frames, so the
    // second falls on frame 4 and lasts 1. Layer b has a single keyframe at frame 10, which makes
    // the movie 10 frames long although no "frames" is given.
    json d =
        package({{"M", movie(json::array({layer("a", {{{"ref", "T"}, {"duration", 3}, {"label", "two"}},
                                                      {{"ref", "T"}, {"name", "other"}, {"label", "one"}}}),
                                          layer("b", {{{"frame", 10}, {"ref", "I"}}})}))},
                 {"T", {{"type", "text"}, {"width", 100}, {"height", 20}}},
                 {"I", {{"type", "image"}, {"atlas", "p_0"}, {"texture", "pic"}}}},
                {"p_0"});
    // Set on the package and not on the movie, to show that a movie without a rate of its own
    // takes this one.
    d["fps"] = 30;
    std::string why;
    auto desc = AnimDescription::parse(d, &why);
    ASSERT_NE(desc, nullptr) << why;

    const MovieSymbol& m = *desc->movies.at("M");
    EXPECT_EQ(m.fps, 30); // the package's
    EXPECT_TRUE(m.loop);
    EXPECT_TRUE(m.autoplay);
    EXPECT_EQ(m.frames, 10); // the end of the longest layer
    const auto& a = m.layers[0].keyframes;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].frame, 1);
    EXPECT_EQ(a[0].end(), 3);
    EXPECT_EQ(a[0].name, "a"); // the layer's name
    EXPECT_EQ(a[1].frame, 4);  // right after the keyframe before
    EXPECT_EQ(a[1].duration, 1);
    EXPECT_EQ(a[1].name, "other");
    EXPECT_EQ(a[0].scaleX, 1);
    EXPECT_EQ(a[0].alpha, 1);
    EXPECT_TRUE(a[0].visible);
    EXPECT_FALSE(a[0].tweened);
    // The label names are chosen so that the two orders differ: by name "one" would come first, by
    // frame "two" does.
    ASSERT_EQ(m.labels.size(), 2u); // by frame, not by name
    EXPECT_EQ(m.labels[0].name, "two");
    EXPECT_EQ(m.labels[0].frame, 1);
    EXPECT_EQ(m.labels[1].name, "one");
    EXPECT_EQ(m.labels[1].frame, 4);
    // keyframeAt gives an index into the layer's keyframes, not a frame number, and -1 where none
    // covers the frame: before the first one, as here, or after the last, as with frame 5 in layer
    // a, which ends at frame 4.
    EXPECT_EQ(m.layers[1].keyframeAt(9), -1);
    EXPECT_EQ(m.layers[1].keyframeAt(10), 0);
    EXPECT_EQ(m.layers[0].keyframeAt(5), -1);

    const TextSymbol& t = *desc->texts.at("T");
    EXPECT_EQ(t.size, 24);
    EXPECT_EQ(t.color, 0x000000u);
    EXPECT_EQ(t.align, HAlign::Left);
    EXPECT_EQ(t.valign, VAlign::Top);
    EXPECT_EQ(t.font, "");
    EXPECT_EQ(desc->images.at("I")->pivotX, 0);
}

TEST(AnimDescription, ReadsTextColoursInBothForms) {
    // The three forms are one colour: hex digits in either case, and 9256728, which is 0x8d3f18
    // written in decimal.
    for (const auto& [colour, expected] : std::vector<std::pair<json, std::uint32_t>>{
             {"#8d3f18", 0x8d3f18u}, {"#8D3F18", 0x8d3f18u}, {9256728, 0x8d3f18u}}) {
        auto desc = AnimDescription::parse(
            package({{"T", {{"type", "text"}, {"width", 1}, {"height", 1}, {"color", colour}}}}));
        ASSERT_NE(desc, nullptr) << colour;
        EXPECT_EQ(desc->texts.at("T")->color, expected) << colour;
    }
}

TEST(AnimDescription, RefusesBrokenDescriptionsWithTheReason) {
    // json::array is needed for a single layer: plain braces around one json value can be read as
    // that value itself and not as a list. The keyframe of 5 frames also sets the length that
    // framesTooFew contradicts.
    const json ok = movie(json::array({layer("a", {{{"duration", 5}}})}));
    auto withMovie = [](json m) {
        return package({{"M", m}, {"T", {{"type", "text"}, {"width", 1}, {"height", 1}}}});
    };
    auto withKeyframes = [&](json keyframes) {
        return withMovie(movie(json::array({layer("a", keyframes)})));
    };
    auto withText = [](json extra) {
        json t = {{"type", "text"}, {"width", 10}, {"height", 10}};
        // update overwrites members that are already there, so {"width", -1} replaces the valid
        // width and the rest of the text symbol stays correct.
        t.update(extra);
        return package({{"T", t}});
    };
    json noFormat = package({{"M", ok}});
    noFormat.erase("format");
    json badVersion = package({{"M", ok}});
    badVersion["version"] = 2;
    json noSymbols = package({});
    noSymbols.erase("symbols");
    json framesTooFew = ok;
    // One frame less than the layer needs. A stated length may not cut a layer off, so this is
    // refused and not trimmed.
    framesTooFew["frames"] = 4;

    // Each case breaks one rule, and the text beside it is a part of the reason expected. A
    // keyframe from frame 1 with duration 5 fills frames 1 to 5, so the next may not start at 3;
    // keyframes out of order, 5 and then 2, are reported as an overlap as well. Frame 999999 with
    // duration 999999 would end at 1999997, beyond the limit of 1000000. The colour 0x1000000 is
    // one more than the largest 24-bit value.
    const std::vector<std::pair<json, std::string>> cases = {
        {json::array(), "must be a JSON object"},
        {noFormat, "\"format\" must be \"kite-anim\""},
        {badVersion, "\"version\" must be 1"},
        {noSymbols, "\"symbols\" is missing"},
        {package({{"M", {{"type", "sprite"}}}}), "symbol \"M\": unknown type \"sprite\""},
        {package({{"M", {{"layers", json::array()}}}}), "symbol \"M\": \"type\" is missing"},
        {package({{"M", {{"type", "movie"}}}}), "symbol \"M\": \"layers\" is missing"},
        {withKeyframes({{{"frame", 1}, {"duration", 5}}, {{"frame", 3}}}),
         "symbol \"M\", layer \"a\", keyframe 2: frame 3 overlaps the keyframe before it (frames 1 to 5)"},
        {withKeyframes({{{"frame", 5}}, {{"frame", 2}}}), "keyframe 2: frame 2 overlaps"},
        {withKeyframes({{{"frame", 0}}}), "\"frame\" must be from 1"},
        {withKeyframes({{{"frame", 1.5}}}), "\"frame\" must be a whole number"},
        {withKeyframes({{{"duration", 0}}}), "\"duration\" must be from 1"},
        {withKeyframes({{{"frame", 999999}, {"duration", 999999}}}), "ends after frame 1000000"},
        {withMovie(framesTooFew), "\"frames\" is 4 but a layer lasts to frame 5"},
        {withKeyframes({{{"ref", "Nowhere"}}}), "keyframe 1: unknown symbol \"Nowhere\""},
        {withKeyframes({{{"ref", "T"}, {"alpha", 2}}}), "\"alpha\" must be from 0 to 1"},
        {withKeyframes({{{"ref", "T"}, {"loc", {1}}}}), "\"loc\" must be a pair of numbers"},
        {withKeyframes({{{"ref", "T"}, {"tweened", "yes"}}}), "\"tweened\" must be true or false"},
        {withKeyframes({{{"label", "x"}}, {{"label", "x"}}}), "label \"x\" already names frame 1"},
        {withMovie({{"type", "movie"}, {"fps", 0}, {"layers", json::array()}}),
         "\"fps\" must be greater than 0"},
        {package({{"I", {{"type", "image"}, {"atlas", "p_0"}, {"texture", "t"}}}}),
         "symbol \"I\": atlas \"p_0\" is not among the package's \"atlases\""},
        {package({{"I", {{"type", "image"}, {"atlas", "p_0"}}}}, {"p_0"}),
         "symbol \"I\": \"texture\" is missing"},
        {package({{"T", {{"type", "text"}, {"width", 10}}}}), "symbol \"T\": \"height\" is missing"},
        {withText({{"width", -1}}), "\"width\" must be greater than 0"},
        {withText({{"color", "red"}}), "\"color\" must be \"#rrggbb\""},
        {withText({{"color", 0x1000000}}), "\"color\" must be"},
        {withText({{"align", "middle"}}), "\"align\" must be"},
        {withText({{"valign", "middle"}}), "\"valign\" must be"},
    };
    for (const auto& [description, reason] : cases) {
        std::string why;
        EXPECT_EQ(AnimDescription::parse(description, &why), nullptr) << description.dump();
        // Looking for a part of the text lets a case name only what matters to it, while the
        // longer entries also fix how the symbol, layer and keyframe are named in front of the
        // reason.
        EXPECT_NE(why.find(reason), std::string::npos) << "got: " << why << "\nwanted: " << reason;
    }
}

TEST(AnimDescription, ReadsTheExampleOfTheFormatDocument) {
    std::ifstream in(std::string(VELMI_SOURCE_DIR) + "/docs/animation-format.md");
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Takes the first json block of the document, so an example placed before this one would be
    // parsed in its stead.
    const auto start = doc.find("```json\n");
    ASSERT_NE(start, std::string::npos);
    // The opening fence with its line break is 8 characters long. The search starts after it, or
    // it would find the opening fence again, and the same 8 come off the length below.
    const auto end = doc.find("```", start + 8);
    std::string why;
    auto desc = AnimDescription::parse(json::parse(doc.substr(start + 8, end - start - 8)), &why);
    ASSERT_NE(desc, nullptr) << why;
    const MovieSymbol& menu = *desc->movies.at("Menu");
    EXPECT_FALSE(menu.autoplay);
    // This and the values below are those of the example in the document, so editing that example
    // means editing these checks too.
    EXPECT_EQ(menu.frames, 33);
    ASSERT_EQ(menu.labels.size(), 1u);
    EXPECT_EQ(menu.labels[0].name, "p1-comeIn");
    EXPECT_EQ(desc->movies.at("Item1")->frames, 12);
    EXPECT_EQ(desc->texts.at("VersionText")->color, 0x8d3f18u);
    EXPECT_EQ(desc->texts.at("VersionText")->valign, VAlign::Center);
    EXPECT_EQ(desc->images.at("item1_art")->pivotX, 150);
}
