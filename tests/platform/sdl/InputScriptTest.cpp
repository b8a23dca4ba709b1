/*
 * Feeds script text to InputScript::parse and checks the commands, line numbers and error text
 * that come back. Parsing is all or nothing: a result holds either an empty error and the commands
 * in script order, or an error and no commands, which is why the error is checked first on good
 * scripts. The load test goes through real paths and expects the same shape of result, with an
 * unreadable path reported in the error.
 */
#include "platform/sdl/InputScript.h"
#include "platform/core/KeyboardEvent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace kite;
using Kind = ScriptCommand::Kind;

TEST(InputScript, ReadsEveryCommandAndSkipsCommentsAndBlankLines) {
    // Mixes the layouts a line may have: leading blanks, a trailing comment, a carriage return, a
    // line with only a tab and a last line without a newline. Three of the 14 lines carry no
    // command, which leaves 11.
    auto parsed = InputScript::parse("# a smoke run\n"
                                     "\n"
                                     "wait 500\n"
                                     "  key Right   # move the focus\n"
                                     "key 65\n"
                                     "tap 960 540.5\r\n"
                                     "swipe 1500 540 300 540\n"
                                     "swipe 0 0 10 -10 0\n"
                                     "touch began 10 20\n"
                                     "touch moved 11 21\n"
                                     "touch ended 12 22\n"
                                     "screenshot out dir/menu 1.png\n"
                                     "\t\n"
                                     "quit");
    ASSERT_EQ(parsed.error, "");
    const auto& c = parsed.commands;
    ASSERT_EQ(c.size(), 11u);
    EXPECT_EQ(c[0].kind, Kind::Wait);
    EXPECT_EQ(c[0].ms, 500);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[1].kind, Kind::Key);
    EXPECT_EQ(c[1].keyCode, KeyCode::RIGHT);
    // The text is the line without its indent and comment. It is what error messages quote.
    EXPECT_EQ(c[1].text, "key Right");
    EXPECT_EQ(c[2].keyCode, 65);
    EXPECT_EQ(c[3].kind, Kind::Tap);
    EXPECT_EQ(c[3].x1, 960);
    EXPECT_EQ(c[3].y1, 540.5);
    EXPECT_EQ(c[4].kind, Kind::Swipe);
    // The first swipe leaves out its time and gets the default. The second gives 0, which has to
    // stay 0 and not be taken for a missing time.
    EXPECT_EQ(c[4].ms, InputScript::DEFAULT_SWIPE_MS);
    EXPECT_EQ(c[4].x2, 300);
    EXPECT_EQ(c[5].ms, 0);
    EXPECT_EQ(c[5].y2, -10);
    EXPECT_EQ(c[6].phase, TouchPhase::Began);
    EXPECT_EQ(c[7].phase, TouchPhase::Moved);
    EXPECT_EQ(c[8].phase, TouchPhase::Ended);
    EXPECT_EQ(c[8].x1, 12);
    EXPECT_EQ(c[9].kind, Kind::Screenshot);
    // The file name is the rest of the line, so the spaces in it survive.
    EXPECT_EQ(c[9].file, "out dir/menu 1.png");
    EXPECT_EQ(c[10].kind, Kind::Quit);
    EXPECT_EQ(c[10].line, 14);
}

TEST(InputScript, AnEmptyScriptHasNoCommands) {
    auto parsed = InputScript::parse("# nothing\n\n");
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.commands.empty());
}

TEST(InputScript, ABadLineIsNamedByNumberAndTextAndNothingIsKept) {
    struct Case {
        const char* line;
        const char* reason;
    };
    // The reason may be just a part of the message, since it is searched for and not compared
    // whole.
    const Case cases[] = {
        {"jump 3", "unknown command 'jump'"},
        {"wait", "wait takes one time in ms"},
        {"wait 10 20", "wait takes one time in ms"},
        {"wait -5", "'-5' is not a time in ms"},
        {"wait soon", "'soon' is not a time in ms"},
        {"wait nan", "'nan' is not a time in ms"},
        {"key", "key takes one key"},
        {"key OK", "unknown key 'OK'"},
        {"key Left Right", "key takes one key"},
        {"keydown", "keydown takes one key"},
        {"keyup Menu Back", "keyup takes one key"},
        {"keydown OK", "unknown key 'OK'"},
        {"await ready 1e308", "'1e308' is out of range"},
        {"tap 10", "tap takes X Y"},
        {"tap 10 20 30", "tap takes X Y"},
        {"tap 10 y", "'y' is not a number"},
        {"tap inf 3", "'inf' is not a number"},
        {"swipe 1 2 3", "swipe takes X1 Y1 X2 Y2 [MS]"},
        {"swipe 1 2 3 4 5 6", "swipe takes X1 Y1 X2 Y2 [MS]"},
        {"swipe 1 2 3 x", "'x' is not a number"},
        {"swipe 1 2 3 4 -1", "'-1' is not a time in ms"},
        {"touch press 1 2", "unknown touch phase 'press'"},
        {"touch began 1", "touch takes began|moved|ended X Y"},
        {"screenshot", "screenshot takes a file name"},
        {"screenshot # only a comment", "screenshot takes a file name"},
        {"quit now", "quit takes nothing"},
        {"Wait 10", "unknown command 'Wait'"},
        {"wait 1e308", "'1e308' is out of range (at most 3600000 ms)"},
        {"wait 3600001", "out of range"},
        {"swipe 1 2 3 4 1e308", "'1e308' is out of range"},
        {"tap 1e308 5", "'1e308' is out of range (at most 100000 from 0)"},
        {"swipe 1 2 -100001 4", "'-100001' is out of range"},
        {"touch moved 5 1e20", "'1e20' is out of range"},
        {"\xEF\xBB\xBFwait 10", "unknown command '\xEF\xBB\xBFwait'"}, // a mark past the start
    };
    for (const Case& c : cases) {
        auto parsed = InputScript::parse(std::string("wait 1\n# comment\n") + c.line + "\nquit\n");
        EXPECT_TRUE(parsed.commands.empty()) << c.line;
        // Drops a trailing comment, as the parser does: "screenshot # only a comment" is quoted as
        // "screenshot". Without a comment find gives npos and substr keeps the whole line.
        std::string text = std::string(c.line).substr(0, std::string(c.line).find(" #"));
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(parsed.error.rfind("line 3 ('" + text + "'): ", 0), 0u) << parsed.error;
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.line << " -> " << parsed.error;
    }
}

TEST(InputScript, TimesAndCoordinatesAtTheirLimitsAndAByteOrderMarkAtTheStartAreAccepted) {
    // Both limits are inclusive: 3600000 ms passes here, while 3600001 is refused above.
    auto parsed = InputScript::parse("\xEF\xBB\xBFwait 3600000\nswipe -100000 100000 0 0 3600000\n"
                                     "tap 100000 -100000\nquit\n");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.commands.size(), 4u);
    EXPECT_EQ(parsed.commands[0].kind, ScriptCommand::Kind::Wait);
    EXPECT_EQ(parsed.commands[0].ms, InputScript::MAX_MS);
    // The byte order mark is not part of the first command's text. Left in, it would make the
    // command word unknown.
    EXPECT_EQ(parsed.commands[0].text, "wait 3600000");
    EXPECT_EQ(parsed.commands[1].ms, InputScript::MAX_MS);
    EXPECT_EQ(parsed.commands[1].x1, -InputScript::MAX_COORDINATE);
}

TEST(InputScript, LoadNamesAFileItCannotRead) {
    auto missing = InputScript::load("/nonexistent/script.txt");
    EXPECT_EQ(missing.error, "cannot read script '/nonexistent/script.txt'");
    // A folder exists but holds no script text, so it has to give the same error as a missing
    // file.
    auto folder = InputScript::load(VELMI_FIXTURES);
    EXPECT_NE(folder.error.find("cannot read script"), std::string::npos);

    auto path = std::filesystem::temp_directory_path() / "velmi-input-script-test.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load opens it.
    std::ofstream(path) << "wait 5\nquit\n";
    auto good = InputScript::load(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.commands.size(), 2u);
}
