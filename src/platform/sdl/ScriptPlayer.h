#pragma once

#include "platform/sdl/InputScript.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace kite {

/// Plays an input script on the application's time. The host calls tick() once per display frame, before
/// the frame runs. Each command starts when the one before it has finished; an input (a key, a touch
/// step, a screenshot) takes one frame, so two inputs never fall into the same frame:
///   - wait MS finishes on the first frame at least MS after it started;
///   - tap: Began on one frame, Ended at the same point on the next;
///   - swipe: Began at the first point, then one Moved a frame along the straight line by elapsed time,
///     and once MS have passed a Moved and the Ended at the second point;
///   - quit: on a frame of its own, calls quit and plays nothing more.
///
///     ScriptPlayer player(parsed.commands, {.key = ..., .touch = ..., .screenshot = ..., .quit = ...});
///     while (running) { player.tick(loop.now()); loop.frame(); }
class ScriptPlayer {
public:
    struct Actions {
        std::function<void(int keyCode)> key;
        std::function<void(TouchPhase phase, double x, double y)> touch; ///< stage units
        std::function<void(const ScriptCommand& command)> screenshot;    ///< of the frame about to be drawn
        std::function<void()> quit;
    };

    ScriptPlayer(std::vector<ScriptCommand> commands, Actions actions);

    void tick(double nowMs);
    /// The earliest time at which tick() has something to do: the end of a running wait, else `nowMs`
    /// (the next frame); +infinity when the script is done. The host sleeps until then.
    double nextDue(double nowMs) const;
    bool finished() const { return _next >= _commands.size() || _quit; }
    /// Index of the command being played (the count of commands when done).
    std::size_t position() const { return _next; }

private:
    std::vector<ScriptCommand> _commands;
    Actions _actions;
    std::size_t _next = 0;
    bool _started = false; ///< the current wait, tap or swipe has begun
    double _startMs = 0;
    bool _quit = false;
};

} // namespace kite
