#pragma once

#include "platform/sdl/ScriptCommand.h"

#include <string>
#include <string_view>
#include <vector>

namespace kite {

/// A timed list of inputs for scripted runs (`--script FILE`), one command a line; `#` starts a comment,
/// blank lines are skipped:
///
///     wait 500                  # let 500 ms of the application's time pass
///     key Right                 # Left Up Right Down Enter Home Menu Back, or a key code
///     tap 960 540               # stage units
///     swipe 1500 540 300 540 250
///     touch began 10 10         # began | moved | ended
///     screenshot out/menu.png
///     await screen.show ui=Menu 5000     # until such an event (since the previous command began)
///     quit
///
/// The whole script is read before anything runs; the first line that cannot be read makes the error,
/// and so does a time or a coordinate out of range (MAX_MS, MAX_COORDINATE). A UTF-8 byte-order mark at
/// the start is skipped.
///
///     auto parsed = InputScript::load("smoke.txt");
///     if (!parsed.error.empty()) { std::cerr << parsed.error; return 2; }
class InputScript {
public:
    /// Swipe duration when the line gives none.
    static constexpr double DEFAULT_SWIPE_MS = 200;
    /// How long an await waits when the line gives no time.
    static constexpr double DEFAULT_AWAIT_MS = 10000;
    /// Longest `wait` or swipe: an hour of application time. A test run never needs more, and a larger
    /// number (`wait 1e308`) would keep the run going for ever.
    static constexpr double MAX_MS = 3'600'000;
    /// Largest distance of a coordinate from the stage's origin, in stage units: far beyond either stage
    /// (2048 × 1536), yet small enough that the steps of a swipe stay exact.
    static constexpr double MAX_COORDINATE = 100'000;

    struct Parsed {
        std::vector<ScriptCommand> commands;
        std::string error; ///< "line N ('TEXT'): reason", or empty
    };
    static Parsed parse(std::string_view text);
    /// Reads the file and parses it; an unreadable file is an error naming it.
    static Parsed load(const std::string& path);
};

} // namespace kite
