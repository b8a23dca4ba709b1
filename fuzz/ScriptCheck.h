#pragma once

// What the script fuzz target does with one input, shared with the regression test: the input is read as
// a script. A refused one names its line and keeps no command; an accepted one keeps only times and
// coordinates inside the limits, and reads back the same from the texts of its commands. Returns false
// when a property fails.

#include "platform/sdl/InputScript.h"

#include <cmath>
#include <span>
#include <string>
#include <string_view>

namespace kite::fuzz {

inline bool sameCommand(const ScriptCommand& a, const ScriptCommand& b) {
    return a.kind == b.kind && a.ms == b.ms && a.keyCode == b.keyCode && a.x1 == b.x1 && a.y1 == b.y1 &&
           a.x2 == b.x2 && a.y2 == b.y2 && a.phase == b.phase && a.file == b.file && a.text == b.text;
}

inline bool checkScript(std::span<const std::uint8_t> input) {
    std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    auto parsed = InputScript::parse(text);
    if (!parsed.error.empty()) return parsed.commands.empty() && parsed.error.starts_with("line ");
    std::string again;
    for (const ScriptCommand& c : parsed.commands) {
        if (!(c.ms >= 0 && c.ms <= InputScript::MAX_MS)) return false;
        for (double v : {c.x1, c.y1, c.x2, c.y2})
            if (!std::isfinite(v) || std::abs(v) > InputScript::MAX_COORDINATE) return false;
        if (c.text.empty() || c.text.find('\n') != std::string::npos) return false;
        again += c.text + "\n";
    }
    auto reread = InputScript::parse(again);
    if (!reread.error.empty() || reread.commands.size() != parsed.commands.size()) return false;
    for (std::size_t i = 0; i < parsed.commands.size(); ++i)
        if (!sameCommand(parsed.commands[i], reread.commands[i])) return false;
    return true;
}

} // namespace kite::fuzz
