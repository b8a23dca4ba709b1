/*
 * Checks how InputScript::parse reads await lines: a kind, then FIELD=VALUE pairs, then an
 * optional timeout in ms. Good lines become commands in script order, while a bad one leaves an
 * error text and no commands.
 */
#include "platform/sdl/InputScript.h"

#include <gtest/gtest.h>

using namespace kite;

TEST(InputScriptAwait, ReadsTheKindTheFieldsAndTheTimeout) {
    auto parsed = InputScript::parse("await screen.show\n"
                                     "await sound.end name=401_en channel=voice 2500\n"
                                     "await frame window.width=1920 # at the first frame\n"
                                     "await box.close ui=null empty= 0\n");
    ASSERT_EQ(parsed.error, "");
    const auto& c = parsed.commands;
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].kind, ScriptCommand::Kind::Await);
    EXPECT_EQ(c[0].eventKind, "screen.show");
    EXPECT_TRUE(c[0].fields.empty());
    EXPECT_EQ(c[0].ms, InputScript::DEFAULT_AWAIT_MS);
    EXPECT_EQ(c[1].eventKind, "sound.end");
    ASSERT_EQ(c[1].fields.size(), 2u);
    EXPECT_EQ(c[1].fields[0].name, "name");
    EXPECT_EQ(c[1].fields[0].value, "401_en");
    EXPECT_EQ(c[1].fields[1].name, "channel");
    EXPECT_EQ(c[1].ms, 2500);
    EXPECT_EQ(c[2].fields[0].name, "window.width");
    // The kept text leaves out the trailing comment and the space before it.
    EXPECT_EQ(c[2].text, "await frame window.width=1920");
    ASSERT_EQ(c[3].fields.size(), 2u);
    // Nothing after the equals sign is a valid, empty value. The 0 that follows is a timeout and
    // is not replaced by the default.
    EXPECT_EQ(c[3].fields[1].value, "");
    EXPECT_EQ(c[3].ms, 0);
}

TEST(InputScriptAwait, ABadAwaitLineIsNamed) {
    struct Case {
        const char* line;
        const char* reason;
    };
    // Position decides the message: a last word without an equals sign is judged as a time, an
    // earlier one as a field, as with 100.
    const Case cases[] = {
        {"await", "await takes KIND [FIELD=VALUE ...] [TIMEOUT_MS]"},
        {"await ui=main", "await takes KIND first, not 'ui=main'"},
        {"await screen.show main", "'main' is not a time in ms"},
        {"await screen.show -1", "'-1' is not a time in ms"},
        {"await screen.show 100 ui=main", "'100' is not FIELD=VALUE"},
        {"await screen.show =main", "'=main' is not FIELD=VALUE"},
    };
    for (const Case& c : cases) {
        auto parsed = InputScript::parse(std::string("wait 1\n") + c.line + "\n");
        EXPECT_TRUE(parsed.commands.empty()) << c.line;
        EXPECT_EQ(parsed.error, std::string("line 2 ('") + c.line + "'): " + c.reason);
    }
}
