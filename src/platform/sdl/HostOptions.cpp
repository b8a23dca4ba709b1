/*
 * Turns the command line into a HostOptions and holds the usage text. parse() walks the arguments
 * once, splits off a value attached with "=", and hands each option to one of two local helpers:
 * one for options with a value, one for plain switches. Numbers go through small strict parsers.
 * The first problem fills `error` and ends the walk, leaving the options read so far in the
 * result, so a caller has to look at `error` first.
 */
#include "platform/sdl/HostOptions.h"

#include "platform/sdl/Monkey.h"

#include <charconv>

namespace kite {

namespace {

// The whole text must be the number: "12a" stops early and fails, as do a leading space or plus
// sign and a number too large for int. "-5" parses but is not positive. `value` may have been
// written even when the result is false.
bool parsePositive(const std::string& text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value > 0;
}

// Splits at the first 'x', so "1280x720x2" fails on "720x2" and "x720" on its empty width.
bool parseSize(const std::string& text, int& w, int& h) {
    auto x = text.find('x');
    if (x == std::string::npos) return false;
    return parsePositive(text.substr(0, x), w) && parsePositive(text.substr(x + 1), h);
}

// Zero is allowed here. A minus sign is refused, since from_chars accepts one only for signed
// types.
bool parseCount(const std::string& text, std::uint64_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

} // namespace

HostOptions::Parsed HostOptions::parse(const std::vector<std::string>& args) {
    Parsed out;
    HostOptions& o = out.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        // "--opt=value": the value comes with the option.
        std::optional<std::string> attached;
        // Only arguments starting with "--" are split, and at the first "=", so "--script=a=b"
        // gives the value "a=b". The value is copied out before `a` is cut down to the bare name.
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            attached = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        // Prefers the attached value and otherwise takes the next argument, moving `i` on so that
        // the loop does not read it as an option. An empty value counts as missing.
        auto value = [&](std::string& into) {
            if (attached) {
                if (attached->empty()) {
                    out.error = "option " + a + " needs a value";
                    return false;
                }
                into = *attached;
                return true;
            }
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                out.error = "option " + a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        // Refuses any attached value, even the empty one in "--headless=".
        auto flag = [&](bool& into) {
            if (attached) {
                out.error = "option " + a + " takes no value";
                return false;
            }
            into = true;
            return true;
        };
        if (a == "--headless") {
            if (!flag(o.headless)) return out;
        } else if (a == "--help" || a == "-h") {
            if (!flag(o.help)) return out;
        } else if (a == "--version") {
            if (!flag(o.version)) return out;
        } else if (a == "--verbose") {
            if (!flag(o.verbose)) return out;
        } else if (a == "--offline") {
            if (!flag(o.offline)) return out;
        } else if (a == "--window") {
            std::string size;
            if (!value(size)) return out;
            // Parsed into locals because parseSize() may set the width and then fail on the
            // height; the options get both or neither.
            int w = 0, h = 0;
            if (!parseSize(size, w, h)) {
                out.error = "option --window needs a size like 1280x720, not '" + size + "'";
                return out;
            }
            o.windowWidth = w;
            o.windowHeight = h;
        } else if (a == "--script") {
            if (!value(o.scriptFile)) return out;
        } else if (a == "--events") {
            if (!value(o.eventsFile)) return out;
        } else if (a == "--storage") {
            if (!value(o.storageDir)) return out;
        } else if (a == "--monkey" || a == "--seed") {
            std::string text;
            if (!value(text)) return out;
            std::uint64_t& into = a == "--monkey" ? o.monkeyInputs : o.monkeySeed;
            // Only the input count is limited to 1 through MAX_INPUTS; a seed may be any 64-bit
            // number, 0 included.
            if (!parseCount(text, into) || (a == "--monkey" && (into == 0 || into > Monkey::MAX_INPUTS))) {
                out.error = "option " + a + " needs a whole number" +
                            (a == "--monkey" ? " from 1 to " + std::to_string(Monkey::MAX_INPUTS) : "") +
                            ", not '" + text + "'";
                return out;
            }
        } else {
            // Quotes the argument as it was given, with any "=value" that was cut from `a`.
            out.error = "unknown option '" + args[i] + "'";
            return out;
        }
    }
    // Checked after the loop so that the order of the two options doesn't matter.
    if (o.monkeyInputs && !o.scriptFile.empty())
        out.error = "options --monkey and --script exclude each other";
    return out;
}

// The text is written out by hand, so a change to the options in parse() has to be made here as
// well.
std::string HostOptions::usage(const std::string& program) {
    return "usage: " + program +
           " [--headless] [--window WxH] [--script FILE | --monkey N [--seed S]] [--events FILE]\n"
           "             [--storage DIR] [--offline] [--verbose]\n"
           "  --headless      run without a display (offscreen video, dummy audio, 1920x1080 window)\n"
           "  --window WxH    run in a window of that size instead of full screen\n"
           "  --script FILE   play the timed inputs of FILE (wait, key, tap, swipe, touch, screenshot, "
           "quit)\n"
           "  --events FILE   write the events channel to FILE, one JSON object per line\n"
           "  --storage DIR   keep the application's writable files in DIR\n"
           "  --monkey N      send N random keys (no Home), taps, swipes and touches, then quit\n"
           "  --seed S        the monkey's seed: the same seed sends the same inputs (default 1)\n"
           "  --offline       use no network at all: no start-up report, no usage data, no downloads\n"
           "  --verbose       trace every loaded asset and other debugging detail on stderr\n"
           "  --version       print the version\n"
           "  --help          show this text\n"
           "A value can also follow its option after '=' (--window=1280x720).\n";
}

} // namespace kite
