#pragma once

#include "platform/display/Touch.h"

#include <string>
#include <vector>

namespace kite {

/// One line of an input script, read and checked.
struct ScriptCommand {
    enum class Kind { Wait, Key, KeyDown, KeyUp, Tap, Swipe, Touch, Screenshot, Quit, Await };
    /// await: one FIELD=VALUE condition on the awaited event.
    struct Field {
        std::string name;  ///< a field of the event; a dotted path reaches into objects ("window.width")
        std::string value; ///< text, a number, true, false or null
    };
    Kind kind = Kind::Wait;
    int line = 0;     ///< 1-based line number in the script
    std::string text; ///< the line without comment and surrounding blanks
    double ms = 0;    ///< wait: the time to let pass; swipe: the duration; await: the timeout
    int keyCode = 0;  ///< key, keydown, keyup
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; ///< tap and touch use (x1, y1); swipe goes to (x2, y2)
    TouchPhase phase = TouchPhase::Began;  ///< touch: Began, Moved or Ended
    std::string file;                      ///< screenshot
    std::string eventKind;                 ///< await: the kind of event awaited
    std::vector<Field> fields;             ///< await: conditions on its fields, all to be met
};

} // namespace kite
