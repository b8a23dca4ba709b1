#pragma once

#include "platform/display/Touch.h"

#include <string>
#include <string_view>
#include <vector>

namespace kite {

/// One line of an input script, read and checked.
struct ScriptCommand {
    enum class Kind { Wait, Key, Tap, Swipe, Touch, Screenshot, Quit };
    Kind kind = Kind::Wait;
    int line = 0;                          ///< 1-based line number in the script
    std::string text;                      ///< the line without comment and surrounding blanks
    double ms = 0;                         ///< wait: the time to let pass; swipe: the duration
    int keyCode = 0;                       ///< key
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; ///< tap and touch use (x1, y1); swipe goes to (x2, y2)
    TouchPhase phase = TouchPhase::Began;  ///< touch: Began, Moved or Ended
    std::string file;                      ///< screenshot
};

/// A timed list of inputs for scripted runs (`--script FILE`), one command a line; `#` starts a comment,
/// blank lines are skipped:
///
///     wait 500                  # let 500 ms of the application's time pass
///     key Right                 # Left Up Right Down Enter Home Menu Back, or a key code
///     tap 960 540               # stage units
///     swipe 1500 540 300 540 250
///     touch began 10 10         # began | moved | ended
///     screenshot out/menu.png
///     quit
///
/// The whole script is read before anything runs; the first line that cannot be read makes the error.
///
///     auto parsed = InputScript::load("smoke.txt");
///     if (!parsed.error.empty()) { std::cerr << parsed.error; return 2; }
class InputScript {
public:
    /// Swipe duration when the line gives none.
    static constexpr double DEFAULT_SWIPE_MS = 200;

    struct Parsed {
        std::vector<ScriptCommand> commands;
        std::string error; ///< "line N ('TEXT'): reason", or empty
    };
    static Parsed parse(std::string_view text);
    /// Reads the file and parses it; an unreadable file is an error naming it.
    static Parsed load(const std::string& path);
};

} // namespace kite
