/*
 * Reads a script of timed inputs into a list of commands, all or nothing. load fetches the file's
 * text and passes it to parse, which cuts it into lines, strips comments and blanks, and gives
 * each remaining line to readLine. There the first word picks the command and the checks for the
 * others. An empty reason means success throughout; the first other one ends the parse and is
 * reported with its line number.
 */
#include "platform/sdl/InputScript.h"

#include "platform/sdl/KeyMap.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kite {

namespace {

// The carriage return is among the blanks, so files with CRLF line ends read the same as those
// with LF. The result is a view into the caller's text, empty when there is nothing but blanks.
std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\f\v";
    auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Runs of spaces and tabs count as one gap, so no empty word is ever returned.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// from_chars also reads "inf" and "nan", hence the test for a finite value; a later range check
// could not catch a NaN, as its comparisons are false. Trailing characters fail too, as in "12px".
bool number(std::string_view w, double& v) {
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    return ec == std::errc() && end == w.data() + w.size() && std::isfinite(v);
}

// Reads one non-blank line into `cmd`; returns the reason when it cannot.
std::string readLine(std::string_view text, ScriptCommand& cmd) {
    // The line must hold at least one word, or w[0] would not exist. parse ensures this by
    // trimming and skipping empty lines.
    auto w = words(text);
    std::string_view verb = w[0];
    std::size_t args = w.size() - 1;
    auto count = [&](std::size_t least, std::size_t most, const char* form) -> std::string {
        if (args < least || args > most) return std::string(verb) + " takes " + form;
        return {};
    };
    // Reads n words starting at word `from` into out, which must have room for n values. It stops
    // at the first bad word, so the message names that one.
    auto coords = [&](std::size_t from, std::size_t n, double* out) -> std::string {
        for (std::size_t i = 0; i < n; ++i) {
            if (!number(w[from + i], out[i])) return "'" + std::string(w[from + i]) + "' is not a number";
            if (std::abs(out[i]) > InputScript::MAX_COORDINATE)
                return "'" + std::string(w[from + i]) + "' is out of range (at most " +
                       std::to_string(long(InputScript::MAX_COORDINATE)) + " from 0)";
        }
        return {};
    };
    auto time = [&](std::string_view word, double& ms) -> std::string {
        if (!number(word, ms) || ms < 0) return "'" + std::string(word) + "' is not a time in ms";
        if (ms > InputScript::MAX_MS)
            return "'" + std::string(word) + "' is out of range (at most " +
                   std::to_string(long(InputScript::MAX_MS)) + " ms)";
        return {};
    };
    std::string err;
    if (verb == "wait") {
        cmd.kind = ScriptCommand::Kind::Wait;
        if (!(err = count(1, 1, "one time in ms")).empty()) return err;
        if (!(err = time(w[1], cmd.ms)).empty()) return err;
    } else if (verb == "key" || verb == "keydown" || verb == "keyup") {
        cmd.kind = verb == "key"       ? ScriptCommand::Kind::Key
                   : verb == "keydown" ? ScriptCommand::Kind::KeyDown
                                       : ScriptCommand::Kind::KeyUp;
        if (!(err = count(1, 1, "one key: Left Up Right Down Enter Home Menu Back or a key code")).empty())
            return err;
        auto code = KeyMap::codeForName(w[1]);
        if (!code) return "unknown key '" + std::string(w[1]) + "'";
        cmd.keyCode = *code;
    } else if (verb == "tap") {
        cmd.kind = ScriptCommand::Kind::Tap;
        if (!(err = count(2, 2, "X Y")).empty()) return err;
        double xy[2];
        if (!(err = coords(1, 2, xy)).empty()) return err;
        cmd.x1 = xy[0];
        cmd.y1 = xy[1];
    } else if (verb == "swipe") {
        cmd.kind = ScriptCommand::Kind::Swipe;
        if (!(err = count(4, 5, "X1 Y1 X2 Y2 [MS]")).empty()) return err;
        double v[4];
        if (!(err = coords(1, 4, v)).empty()) return err;
        cmd.x1 = v[0];
        cmd.y1 = v[1];
        cmd.x2 = v[2];
        cmd.y2 = v[3];
        cmd.ms = InputScript::DEFAULT_SWIPE_MS;
        // The default set just before stays in place unless a fifth argument is given.
        if (args == 5 && !(err = time(w[5], cmd.ms)).empty()) return err;
    } else if (verb == "touch") {
        cmd.kind = ScriptCommand::Kind::Touch;
        if (!(err = count(3, 3, "began|moved|ended X Y")).empty()) return err;
        if (w[1] == "began")
            cmd.phase = TouchPhase::Began;
        else if (w[1] == "moved")
            cmd.phase = TouchPhase::Moved;
        else if (w[1] == "ended")
            cmd.phase = TouchPhase::Ended;
        else
            return "unknown touch phase '" + std::string(w[1]) + "' (began, moved or ended)";
        double xy[2];
        if (!(err = coords(2, 2, xy)).empty()) return err;
        cmd.x1 = xy[0];
        cmd.y1 = xy[1];
    } else if (verb == "screenshot") {
        cmd.kind = ScriptCommand::Kind::Screenshot;
        // For "screenshot my menu.png" the name is what follows the verb's 10 characters, trimmed
        // to "my menu.png". A '#' cannot be part of it, since parse has already cut the line
        // there.
        if (args == 0) return "screenshot takes a file name";
        // The rest of the line is the name, so that it may hold blanks.
        cmd.file = std::string(trim(text.substr(verb.size())));
    } else if (verb == "await") {
        cmd.kind = ScriptCommand::Kind::Await;
        if (args == 0) return "await takes KIND [FIELD=VALUE ...] [TIMEOUT_MS]";
        cmd.eventKind = std::string(w[1]);
        // Catches a forgotten kind: in "await ui=MainUI" the field would otherwise be taken as the
        // kind of event.
        if (cmd.eventKind.find('=') != std::string::npos)
            return "await takes KIND first, not '" + cmd.eventKind + "'";
        cmd.ms = InputScript::DEFAULT_AWAIT_MS;
        for (std::size_t i = 2; i < w.size(); ++i) {
            auto eq = w[i].find('=');
            // Only the last word may be a time. In "await screen.show ui=MainUI 5000" word 2
            // becomes a field and word 3 the timeout; with those two swapped, 5000 is refused as
            // not FIELD=VALUE. The loop starts at word 2, so in "await 5000" the number is the
            // kind.
            if (eq == std::string_view::npos && i == w.size() - 1) {
                if (!(err = time(w[i], cmd.ms)).empty()) return err;
            } else if (eq == std::string_view::npos || eq == 0) {
                return "'" + std::string(w[i]) + "' is not FIELD=VALUE";
            } else {
                // The first '=' splits, so "a=b=c" gives field a with value "b=c". An empty value
                // is allowed, an empty field name is not.
                cmd.fields.push_back({std::string(w[i].substr(0, eq)), std::string(w[i].substr(eq + 1))});
            }
        }
    } else if (verb == "quit") {
        cmd.kind = ScriptCommand::Kind::Quit;
        if (!(err = count(0, 0, "nothing")).empty()) return err;
    } else {
        return "unknown command '" + std::string(verb) +
               "' (wait, await, key, keydown, keyup, tap, swipe, touch, screenshot or quit)";
    }
    return {};
}

} // namespace

InputScript::Parsed InputScript::parse(std::string_view text) {
    Parsed out;
    // Editors on some systems start a UTF-8 file with a byte-order mark; it is no part of the first word.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int lineNo = 0;
    std::size_t pos = 0;
    // A position equal to the size is still a line, possibly empty, which covers a last line
    // without a newline. After it pos becomes size + 1 and ends the loop. An empty text therefore
    // gives no commands and no error.
    while (pos <= text.size()) {
        auto nl = text.find('\n', pos);
        std::string_view raw =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Blank and comment lines count as well, so the number in an error matches the one an
        // editor shows.
        ++lineNo;
        auto hash = raw.find('#');
        std::string_view line = trim(hash == std::string_view::npos ? raw : raw.substr(0, hash));
        if (line.empty()) continue;
        ScriptCommand cmd;
        cmd.line = lineNo;
        cmd.text = std::string(line);
        std::string reason = readLine(line, cmd);
        if (!reason.empty()) {
            // Commands read before the bad line are dropped, so that a caller never gets half a
            // script.
            out.commands.clear();
            out.error = "line " + std::to_string(lineNo) + " ('" + cmd.text + "'): " + reason;
            return out;
        }
        out.commands.push_back(std::move(cmd));
    }
    return out;
}

InputScript::Parsed InputScript::load(const std::string& path) {
    std::error_code ec;
    std::ifstream in;
    // Some systems let a directory be opened as a stream, which would then look like an empty
    // script. The overload with ec reports a failed lookup as false instead of throwing.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        Parsed out;
        out.error = "cannot read script '" + path + "'";
        return out;
    }
    std::ostringstream s;
    // An empty file makes this insertion set the fail bit on s, but s.str() is then just empty and
    // parses to no commands.
    s << in.rdbuf();
    return parse(s.str());
}

} // namespace kite
