/*
 * Checks Vars, a set of named values of mixed kinds, through its typed readers. A reader returns
 * an empty optional or an empty function when the key is absent, null or of a kind it does not
 * accept, and the tests pin down which conversions each reader makes. Most tests build one Vars
 * from a list and compare the readers' answers with a table or with single values.
 */
#include "utils/Vars.h"

#include "platform/display/DisplayObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using velmi::Vars;

TEST(VarsTest, AbsentNullAndPresentAreToldApart) {
    Vars vars{{"loops", 3}, {"alert", nullptr}, {"name", "cat"}};
    EXPECT_TRUE(vars.has("loops"));
    // contains() asks whether the key is there, has() whether it also holds something other than
    // null.
    EXPECT_TRUE(vars.contains("alert"));
    EXPECT_FALSE(vars.has("alert"));
    EXPECT_TRUE(vars.isNull("alert"));
    EXPECT_FALSE(vars.contains("delay"));
    EXPECT_FALSE(vars.isNull("delay"));
    EXPECT_EQ(vars.integer("alert"), std::nullopt);
    EXPECT_EQ(vars.integer("delay"), std::nullopt);
    // A value of another kind reads as absent.
    EXPECT_EQ(vars.integer("name"), std::nullopt);
    EXPECT_EQ(vars.text("loops"), std::nullopt);
    EXPECT_EQ(vars.text("name"), "cat");
    EXPECT_EQ(vars.size(), 3u);
    // Keys come back sorted, not in the order given, which was loops, alert, name.
    EXPECT_EQ(vars.keys(), (std::vector<std::string>{"alert", "loops", "name"}));
}

TEST(VarsTest, NumbersAndWholeNumberConversion) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Vars vars{{"a", 2.9}, {"b", -2.9}, {"c", nan}, {"d", 1e12}, {"e", -1e12}, {"f", true}, {"g", 500}};
    // Fractions are cut towards zero, so -2.9 gives -2; NaN gives 0, and values beyond the int
    // range stop at its limits, as 1e12 does at INT_MAX.
    struct Case {
        const char* key;
        int whole;
    } cases[] = {{"a", 2}, {"b", -2}, {"c", 0}, {"d", INT_MAX}, {"e", INT_MIN}, {"f", 1}, {"g", 500}};
    for (const auto& c : cases)
        EXPECT_EQ(vars.integer(c.key), c.whole) << c.key;
    EXPECT_DOUBLE_EQ(*vars.number("a"), 2.9);
    EXPECT_EQ(vars.boolean("f"), true);
    // The conversion goes one way: true reads as the integer 1, but 500 does not read as a
    // boolean.
    EXPECT_EQ(vars.boolean("g"), std::nullopt);
}

TEST(VarsTest, TruthyConvertsEveryKind) {
    Vars vars{{"f", false},  {"t", true},   {"zero", 0},      {"one", 0.5},  {"nan", std::nan("")},
              {"empty", ""}, {"text", "x"}, {"list", {1, 2}}, {"fn", [] {}}, {"null", nullptr}};
    // Null and absent keys give no answer rather than false, so a caller can tell them from a real
    // false. 0.5 is true although it would be cut to 0 as an integer.
    struct Case {
        const char* key;
        std::optional<bool> value;
    } cases[] = {{"f", false},
                 {"t", true},
                 {"zero", false},
                 {"one", true},
                 {"nan", false},
                 {"empty", false},
                 {"text", true},
                 {"list", true},
                 {"fn", true},
                 {"null", std::nullopt},
                 {"absent", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(vars.truthy(c.key), c.value) << c.key;
}

TEST(VarsTest, CallbacksAreKeptByShape) {
    int calls = 0;
    double ratio = 0;
    auto made = std::make_shared<kite::DisplayObject>();
    std::shared_ptr<kite::DisplayObject> released;
    // The callbacks capture the locals above by reference, so those must outlive any call made
    // through `vars`.
    Vars vars{{"action", [&] { ++calls; }},
              {"percent", [&](double r) { ratio = r; }},
              {"create",
               [&](int i) {
                   made->setName("item" + std::to_string(i));
                   return made;
               }},
              {"destroy", [&](const std::shared_ptr<kite::DisplayObject>& o) { released = o; }}};

    vars.action("action")();
    vars.numberAction("percent")(0.25);
    // The callback gets 7, names the object item7 and returns the same shared pointer, not a copy
    // of the object.
    EXPECT_EQ(vars.createAction("create")(7), made);
    vars.displayAction("destroy")(made);
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(ratio, 0.25);
    EXPECT_EQ(made->name(), "item7");
    EXPECT_EQ(released, made);

    // Asking for another shape, or an absent key, gives an empty function.
    EXPECT_FALSE(vars.action("percent"));
    EXPECT_FALSE(vars.numberAction("create"));
    EXPECT_FALSE(vars.createAction("action"));
    EXPECT_FALSE(vars.displayAction("missing"));
}

TEST(VarsTest, ListsSetAndErase) {
    Vars vars{{"xs", {100, 960, 1820}}};
    EXPECT_EQ(vars.numbers("xs"), (std::vector<double>{100, 960, 1820}));
    // Setting an existing key replaces the whole list, leaving one element where there were three.
    vars.set("xs", std::vector<double>{1.5});
    vars.set("duration", 0.8);
    EXPECT_EQ(vars.numbers("xs"), (std::vector<double>{1.5}));
    EXPECT_DOUBLE_EQ(*vars.number("duration"), 0.8);
    vars.erase("xs");
    EXPECT_FALSE(vars.contains("xs"));
    EXPECT_FALSE(Vars{}.has("xs"));
    EXPECT_TRUE(Vars{}.empty());
}
