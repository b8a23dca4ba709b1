/*
 * Builds a reproducible list of script commands from a seed. One Builder draws every choice from
 * one Random, so a draw added, removed or moved changes everything that follows it for the same
 * seed. For each input it picks a kind by weight, appends the commands for it and then perhaps a
 * wait, all carrying the input's number as their line; a quit closes the list.
 */
#include "platform/sdl/Monkey.h"

#include "platform/core/KeyboardEvent.h"

#include <cstdio>
#include <string>

namespace kite {

namespace {

// splitmix64: small, fast and the same everywhere, so that a seed replays the same run.
class Random {
public:
    explicit Random(std::uint64_t seed) : _state(seed) {}
    std::uint64_t next() {
        // The state only steps by a constant, wrapping at 64 bits; the mixing below works on the
        // copy z and never feeds back into the state.
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// 0 .. n-1
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    /// a whole number in [from, to], as a double
    double between(double from, double to) { return from + double(below(std::uint64_t(to - from) + 1)); }

private:
    std::uint64_t _state;
};

std::string number(double v) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so the whole numbers drawn here
    // print plainly: 2088 gives "2088".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

const char* phaseName(TouchPhase phase) {
    switch (phase) {
    case TouchPhase::Began:
        return "began";
    case TouchPhase::Moved:
        return "moved";
    default:
        return "ended";
    }
}

class Builder {
public:
    Builder(std::uint64_t seed) : _random(seed) {}

    void input(int number) {
        _line = number;
        // Of 100 rolls, 45 give a key, 25 a tap, 15 a swipe and 15 a touch sequence.
        std::uint64_t roll = _random.below(100);
        if (roll < 45)
            key();
        else if (roll < 70)
            tap();
        else if (roll < 85)
            swipe();
        else
            touchSequence();
        pause();
    }
    void quit() {
        // Carries the line of the last input, or 0 when the run has no inputs.
        ScriptCommand c = make(ScriptCommand::Kind::Quit, "quit");
        commands.push_back(c);
    }

    std::vector<ScriptCommand> commands;

private:
    ScriptCommand make(ScriptCommand::Kind kind, std::string text) const {
        ScriptCommand c;
        c.kind = kind;
        c.line = _line;
        c.text = std::move(text);
        return c;
    }
    // Both ends can come up: from -40 to 2088 the generator picks one of 2129 whole numbers.
    double x() { return _random.between(MIN_X_, MAX_X_); }
    double y() { return _random.between(MIN_Y_, MAX_Y_); }

    void key() {
        static constexpr int REMOTE[] = {KeyCode::LEFT,  KeyCode::UP,   KeyCode::RIGHT, KeyCode::DOWN,
                                         KeyCode::ENTER, KeyCode::MENU, KeyCode::BACK};
        int code = REMOTE[_random.below(std::size(REMOTE))];
        // One key in twenty is replaced by a code from 1 to 0xFFFFFF. Home is swapped for Enter
        // here because the random range, unlike the table above, can hit it.
        if (_random.below(20) == 0) {
            code = int(1 + _random.below(0xFFFFFF)); // any other key the box might send
            if (code == KeyCode::HOME) code = KeyCode::ENTER;
        }
        ScriptCommand c = make(ScriptCommand::Kind::Key, "key " + std::to_string(code));
        c.keyCode = code;
        commands.push_back(c);
    }
    void tap() {
        ScriptCommand c = make(ScriptCommand::Kind::Tap, "");
        // Separate statements fix the order of the draws, x before y. As arguments of a single
        // call their order would be left to the compiler, and a seed could replay differently.
        c.x1 = x();
        c.y1 = y();
        c.text = "tap " + number(c.x1) + " " + number(c.y1);
        commands.push_back(c);
    }
    void swipe() {
        ScriptCommand c = make(ScriptCommand::Kind::Swipe, "");
        c.x1 = x();
        c.y1 = y();
        c.x2 = x();
        c.y2 = y();
        // A duration of 0 is possible; ScriptPlayer then ends the swipe on the frame after its
        // Began.
        c.ms = _random.between(0, 400);
        c.text = "swipe " + number(c.x1) + " " + number(c.y1) + " " + number(c.x2) + " " + number(c.y2) +
                 " " + number(c.ms);
        commands.push_back(c);
    }
    void touch(TouchPhase phase, double px, double py) {
        ScriptCommand c = make(ScriptCommand::Kind::Touch, "");
        c.phase = phase;
        c.x1 = px;
        c.y1 = py;
        c.text = std::string("touch ") + phaseName(phase) + " " + number(px) + " " + number(py);
        commands.push_back(c);
    }
    // A touch by hand: began, a few moves near each other, ended; one in ten leaves a step out (a touch
    // that never began, or never ends until the next one), as a flaky screen might.
    void touchSequence() {
        double px = x(), py = y();
        const bool broken = _random.below(10) == 0;
        // The step to leave out: 0 drops Began, 1 drops Ended, 2 drops nothing. Each broken form
        // thus comes up in about one sequence of twenty.
        const std::uint64_t skip = broken ? _random.below(2) : 2;
        if (skip != 0) touch(TouchPhase::Began, px, py);
        // The number of moves, 0 to 7, is drawn once before the loop. The offsets add up without a
        // clamp, so a sequence can drift up to 840 units per axis from its first point, past the
        // rectangle the points are drawn from.
        for (std::uint64_t i = 0, moves = _random.below(8); i < moves; ++i) {
            px += _random.between(-120, 120);
            py += _random.between(-120, 120);
            touch(TouchPhase::Moved, px, py);
        }
        if (skip != 1) touch(TouchPhase::Ended, px, py);
    }
    void pause() {
        // Rolls 0 to 69 give no pause, 70 to 98 a short one of at least 1 ms, and 99 alone a long
        // one of 1000 ms or more.
        std::uint64_t roll = _random.below(100);
        double ms = roll < 70   ? 0
                    : roll < 99 ? _random.between(1, MAX_PAUSE_MS_)
                                : _random.between(1000, MAX_LONG_);
        if (ms == 0) return;
        ScriptCommand c = make(ScriptCommand::Kind::Wait, "wait " + number(ms));
        c.ms = ms;
        commands.push_back(c);
    }

    static constexpr double MIN_X_ = Monkey::MIN_X, MAX_X_ = Monkey::MAX_X;
    static constexpr double MIN_Y_ = Monkey::MIN_Y, MAX_Y_ = Monkey::MAX_Y;
    static constexpr double MAX_PAUSE_MS_ = Monkey::MAX_PAUSE_MS, MAX_LONG_ = Monkey::MAX_LONG_PAUSE_MS;

    Random _random;
    int _line = 0;
};

} // namespace

std::vector<ScriptCommand> Monkey::commands(std::uint64_t inputs, std::uint64_t seed) {
    // The cap also keeps the input number within int for the cast below.
    if (inputs > MAX_INPUTS) inputs = MAX_INPUTS;
    Builder builder(seed);
    for (std::uint64_t i = 1; i <= inputs; ++i)
        builder.input(int(i));
    builder.quit();
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // list would be copied.
    return std::move(builder.commands);
}

} // namespace kite
