#include "platform/sdl/ScriptPlayer.h"

#include <limits>

namespace kite {

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands, Actions actions)
    : _commands(std::move(commands)), _actions(std::move(actions)) {}

double ScriptPlayer::nextDue(double nowMs) const {
    if (finished()) return std::numeric_limits<double>::infinity();
    const ScriptCommand& c = _commands[_next];
    if (c.kind == ScriptCommand::Kind::Wait && _started) return _startMs + c.ms;
    return nowMs;
}

void ScriptPlayer::tick(double nowMs) {
    using Kind = ScriptCommand::Kind;
    bool inputDone = false; // an input step already went out in this frame
    auto touch = [&](TouchPhase phase, double x, double y) {
        if (_actions.touch) _actions.touch(phase, x, y);
    };
    while (!finished()) {
        const ScriptCommand& c = _commands[_next];
        if (c.kind == Kind::Wait) {
            if (!_started) {
                _started = true;
                _startMs = nowMs;
            }
            if (nowMs - _startMs < c.ms) return;
            _started = false;
            ++_next;
            continue;
        }
        if (c.kind == Kind::Quit) {
            // On a frame of its own, so that a screenshot asked for just before is taken first.
            if (inputDone) return;
            _quit = true;
            ++_next;
            if (_actions.quit) _actions.quit();
            return;
        }
        if (inputDone) return;
        inputDone = true;
        switch (c.kind) {
        case Kind::Key:
            if (_actions.key) _actions.key(c.keyCode);
            break;
        case Kind::Touch:
            touch(c.phase, c.x1, c.y1);
            break;
        case Kind::Screenshot:
            if (_actions.screenshot) _actions.screenshot(c);
            break;
        case Kind::Tap:
            if (!_started) {
                _started = true;
                touch(TouchPhase::Began, c.x1, c.y1);
                return;
            }
            touch(TouchPhase::Ended, c.x1, c.y1);
            break;
        case Kind::Swipe: {
            if (!_started) {
                _started = true;
                _startMs = nowMs;
                touch(TouchPhase::Began, c.x1, c.y1);
                return;
            }
            double p = c.ms > 0 ? (nowMs - _startMs) / c.ms : 1;
            if (p < 1) {
                touch(TouchPhase::Moved, c.x1 + (c.x2 - c.x1) * p, c.y1 + (c.y2 - c.y1) * p);
                return;
            }
            touch(TouchPhase::Moved, c.x2, c.y2);
            touch(TouchPhase::Ended, c.x2, c.y2);
            break;
        }
        default:
            break;
        }
        _started = false;
        ++_next;
    }
}

} // namespace kite
