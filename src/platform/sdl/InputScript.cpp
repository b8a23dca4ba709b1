/*
 * Turns script text into a list of commands, or into one error text. InputScript::load reads a
 * whole file and hands it to parse, which cuts it into lines, drops comments and blanks, and gives
 * what is left of each line to a LineReader. The reader splits the line into words, picks a step
 * by the first word and fills in the ScriptCommand that parse owns. Errors travel as strings,
 * where an empty one means success, and the first error ends the parse.
 */
#include "platform/sdl/InputScript.h"

#include "platform/sdl/KeyMap.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace kite {

namespace {

// Strips the carriage return too, so lines that end in CR LF read the same as plain ones; the line
// feed is missing from the set because parse has already cut there.
std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\f\v";
    auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        // Blanks at the end of the text leave i equal to b, and without this test they would add
        // an empty word.
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// The whole word has to be used up, so "12px" is refused. from_chars also accepts "inf" and "nan",
// which isfinite turns away.
bool number(std::string_view w, double& v) {
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    return ec == std::errc() && end == w.data() + w.size() && std::isfinite(v);
}

// Reads one non-blank line into a command, a verb at a time. Every step returns the reason the line cannot
// be read, or nothing.
class LineReader {
public:
    // The text must be trimmed and not empty: read() looks at the first word unchecked, and
    // screenshot() expects the verb at the very start.
    LineReader(std::string_view text, ScriptCommand& cmd) : _text(text), _w(words(text)), _cmd(cmd) {}

    std::string read() {
        using Verb = std::string (LineReader::*)();
        static constexpr std::pair<std::string_view, Verb> VERBS[] = {
            {"wait", &LineReader::wait},   {"key", &LineReader::key},
            {"keydown", &LineReader::key}, {"keyup", &LineReader::key},
            {"tap", &LineReader::tap},     {"swipe", &LineReader::swipe},
            {"touch", &LineReader::touch}, {"screenshot", &LineReader::screenshot},
            {"await", &LineReader::await}, {"quit", &LineReader::quit},
        };
        for (const auto& [name, verb] : VERBS)
            if (_w[0] == name) return (this->*verb)();
        return "unknown command '" + std::string(_w[0]) +
               "' (wait, await, key, keydown, keyup, tap, swipe, touch, screenshot or quit)";
    }

private:
    std::size_t args() const { return _w.size() - 1; }

    // Has to pass before a step indexes its words, since neither coords nor time checks that the
    // word is there.
    std::string count(std::size_t least, std::size_t most, const char* form) const {
        if (args() < least || args() > most) return std::string(_w[0]) + " takes " + form;
        return {};
    }
    // `n` coordinates from word `from` on, into `out`.
    std::string coords(std::size_t from, std::size_t n, double* out) const {
        // Both signs are allowed up to the limit. On an error `out` may be partly filled, so
        // callers copy from it only after success.
        for (std::size_t i = 0; i < n; ++i) {
            if (!number(_w[from + i], out[i])) return "'" + std::string(_w[from + i]) + "' is not a number";
            if (std::abs(out[i]) > InputScript::MAX_COORDINATE)
                return "'" + std::string(_w[from + i]) + "' is out of range (at most " +
                       std::to_string(long(InputScript::MAX_COORDINATE)) + " from 0)";
        }
        return {};
    }
    static std::string time(std::string_view word, double& ms) {
        // The word is stored in `ms` before its range is checked; a refused value does no harm
        // because parse drops the command along with the error.
        if (!number(word, ms) || ms < 0) return "'" + std::string(word) + "' is not a time in ms";
        if (ms > InputScript::MAX_MS)
            return "'" + std::string(word) + "' is out of range (at most " +
                   std::to_string(long(InputScript::MAX_MS)) + " ms)";
        return {};
    }

    std::string wait() {
        _cmd.kind = ScriptCommand::Kind::Wait;
        std::string err = count(1, 1, "one time in ms");
        return err.empty() ? time(_w[1], _cmd.ms) : err;
    }
    std::string key() {
        // Three verbs share this step, so the verb itself decides the kind.
        _cmd.kind = _w[0] == "key"       ? ScriptCommand::Kind::Key
                    : _w[0] == "keydown" ? ScriptCommand::Kind::KeyDown
                                         : ScriptCommand::Kind::KeyUp;
        std::string err = count(1, 1, "one key: Left Up Right Down Enter Home Menu Back or a key code");
        if (!err.empty()) return err;
        auto code = KeyMap::codeForName(_w[1]);
        if (!code) return "unknown key '" + std::string(_w[1]) + "'";
        _cmd.keyCode = *code;
        return {};
    }
    std::string tap() {
        _cmd.kind = ScriptCommand::Kind::Tap;
        std::string err = count(2, 2, "X Y");
        double xy[2];
        if (err.empty()) err = coords(1, 2, xy);
        if (!err.empty()) return err;
        _cmd.x1 = xy[0];
        _cmd.y1 = xy[1];
        return {};
    }
    std::string swipe() {
        _cmd.kind = ScriptCommand::Kind::Swipe;
        std::string err = count(4, 5, "X1 Y1 X2 Y2 [MS]");
        double v[4];
        if (err.empty()) err = coords(1, 4, v);
        if (!err.empty()) return err;
        _cmd.x1 = v[0];
        _cmd.y1 = v[1];
        _cmd.x2 = v[2];
        _cmd.y2 = v[3];
        // The default goes in first and a fifth argument overwrites it: "swipe 1500 540 300 540
        // 250" takes 250 ms, and without the last word 200 ms.
        _cmd.ms = InputScript::DEFAULT_SWIPE_MS;
        return args() == 5 ? time(_w[5], _cmd.ms) : std::string();
    }
    std::string touch() {
        _cmd.kind = ScriptCommand::Kind::Touch;
        std::string err = count(3, 3, "began|moved|ended X Y");
        if (!err.empty()) return err;
        if (_w[1] == "began")
            _cmd.phase = TouchPhase::Began;
        else if (_w[1] == "moved")
            _cmd.phase = TouchPhase::Moved;
        else if (_w[1] == "ended")
            _cmd.phase = TouchPhase::Ended;
        else
            return "unknown touch phase '" + std::string(_w[1]) + "' (began, moved or ended)";
        double xy[2];
        if (!(err = coords(2, 2, xy)).empty()) return err;
        _cmd.x1 = xy[0];
        _cmd.y1 = xy[1];
        return {};
    }
    std::string screenshot() {
        _cmd.kind = ScriptCommand::Kind::Screenshot;
        // Cutting the verb off the text instead of joining the words keeps runs of blanks inside
        // the name as they were written.
        if (args() == 0) return "screenshot takes a file name";
        // The rest of the line is the name, so that it may hold blanks.
        _cmd.file = std::string(trim(_text.substr(_w[0].size())));
        return {};
    }
    std::string await() {
        _cmd.kind = ScriptCommand::Kind::Await;
        if (args() == 0) return "await takes KIND [FIELD=VALUE ...] [TIMEOUT_MS]";
        _cmd.eventKind = std::string(_w[1]);
        // Catches a forgotten KIND, as in "await ui=Menu", which would otherwise wait for an event
        // of that name.
        if (_cmd.eventKind.find('=') != std::string::npos)
            return "await takes KIND first, not '" + _cmd.eventKind + "'";
        _cmd.ms = InputScript::DEFAULT_AWAIT_MS;
        for (std::size_t i = 2; i < _w.size(); ++i) {
            auto eq = _w[i].find('=');
            // Only the last word may lack '=', and it is then the timeout. In "await screen.show
            // ui=Menu 5000" word 2 becomes the field ui with the value Menu and word 3 sets 5000
            // ms; with those two swapped, 5000 is refused as not FIELD=VALUE.
            if (eq == std::string_view::npos && i == _w.size() - 1) {
                if (std::string err = time(_w[i], _cmd.ms); !err.empty()) return err;
            } else if (eq == std::string_view::npos || eq == 0) {
                return "'" + std::string(_w[i]) + "' is not FIELD=VALUE";
            } else {
                // Splits at the first '=', so "a=b=c" gives field a the value "b=c", and "a="
                // gives it an empty value.
                _cmd.fields.push_back({std::string(_w[i].substr(0, eq)), std::string(_w[i].substr(eq + 1))});
            }
        }
        return {};
    }
    std::string quit() {
        _cmd.kind = ScriptCommand::Kind::Quit;
        return count(0, 0, "nothing");
    }

    std::string_view _text;
    std::vector<std::string_view> _w; // the line's words; the first is the verb
    // Refers to parse's own command, which must outlive the reader.
    ScriptCommand& _cmd;
};

} // namespace

InputScript::Parsed InputScript::parse(std::string_view text) {
    Parsed out;
    // Editors on some systems start a UTF-8 file with a byte-order mark; it is no part of the first word.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int lineNo = 0;
    std::size_t pos = 0;
    // The bound includes size() so that an empty last line still has a turn; a text without a
    // further line feed sets pos to size() + 1, which ends the loop.
    while (pos <= text.size()) {
        auto nl = text.find('\n', pos);
        std::string_view raw =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Counted before blank lines are skipped, so that the number in an error matches the line
        // in an editor.
        ++lineNo;
        // A '#' starts a comment even inside a word: "screenshot a#1.png" names the file "a".
        auto hash = raw.find('#');
        std::string_view line = trim(hash == std::string_view::npos ? raw : raw.substr(0, hash));
        if (line.empty()) continue;
        ScriptCommand cmd;
        cmd.line = lineNo;
        cmd.text = std::string(line);
        std::string reason = LineReader(line, cmd).read();
        if (!reason.empty()) {
            // The caller gets no half-read script: commands from earlier lines go as soon as one
            // line fails.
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
    // The check keeps out directories, which some systems let a stream open and which would then
    // pass for an empty script. The error code overload keeps it from throwing.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        Parsed out;
        out.error = "cannot read script '" + path + "'";
        return out;
    }
    std::ostringstream s;
    s << in.rdbuf();
    // The temporary string lives until parse returns, which is long enough for the views into it;
    // parse copies the words it keeps.
    return parse(s.str());
}

} // namespace kite
