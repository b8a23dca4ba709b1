#include "platform/sdl/Monkey.h"

#include "platform/core/KeyboardEvent.h"
#include "platform/sdl/InputScript.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using kite::Monkey;
using kite::ScriptCommand;

namespace {

std::string asScript(const std::vector<ScriptCommand>& commands) {
    std::string text;
    for (const auto& c : commands)
        text += c.text + "\n";
    return text;
}

} // namespace

TEST(Monkey, TheSameSeedGivesTheSameInputsAndAnotherSeedOthers) {
    auto a = Monkey::commands(500, 42);
    EXPECT_EQ(asScript(a), asScript(Monkey::commands(500, 42)));
    EXPECT_NE(asScript(a), asScript(Monkey::commands(500, 43)));
    // A shorter run is the start of a longer one, so a failure can be cut down to the input that does it.
    auto shorter = Monkey::commands(100, 42);
    shorter.pop_back(); // its quit
    EXPECT_EQ(asScript(shorter), asScript(a).substr(0, asScript(shorter).size()));
}

TEST(Monkey, EveryKindOfInputComesWithinBoundsNeverHomeAndTheRunEndsWithQuit) {
    const std::uint64_t inputs = 5000;
    auto commands = Monkey::commands(inputs, 7);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().kind, ScriptCommand::Kind::Quit);
    std::set<ScriptCommand::Kind> kinds;
    std::set<int> numbered;
    for (const auto& c : commands) {
        kinds.insert(c.kind);
        numbered.insert(c.line);
        if (c.kind == ScriptCommand::Kind::Key) {
            EXPECT_NE(c.keyCode, kite::KeyCode::HOME);
        } else if (c.kind == ScriptCommand::Kind::Wait) {
            EXPECT_LE(c.ms, Monkey::MAX_LONG_PAUSE_MS);
        } else if (c.kind == ScriptCommand::Kind::Tap || c.kind == ScriptCommand::Kind::Swipe) {
            EXPECT_TRUE(c.x1 >= Monkey::MIN_X && c.x1 <= Monkey::MAX_X) << c.text;
        }
    }
    EXPECT_EQ(kinds.size(), 6u); // wait, key, tap, swipe, touch, quit
    EXPECT_EQ(*numbered.rbegin(), int(inputs));
    // Each command reads back the same from its text, so a failing run can be replayed as a script.
    auto replay = kite::InputScript::parse(asScript(commands));
    ASSERT_EQ(replay.error, "");
    ASSERT_EQ(replay.commands.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(replay.commands[i].kind, commands[i].kind) << commands[i].text;
        EXPECT_EQ(replay.commands[i].x1, commands[i].x1) << commands[i].text;
        EXPECT_EQ(replay.commands[i].ms, commands[i].ms) << commands[i].text;
    }
}
