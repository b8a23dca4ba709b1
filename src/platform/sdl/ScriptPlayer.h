#pragma once

#include "platform/sdl/InputScript.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kite {

/// Plays an input script on the application's time. The host calls tick() once per display frame, before
/// the frame runs. Each command starts when the one before it has finished; an input (a key, a touch
/// step, a screenshot) takes one frame, so two inputs never fall into the same frame:
///   - wait MS finishes on the first frame at least MS after it started;
///   - tap: Began on one frame, Ended at the same point on the next;
///   - swipe: Began at the first point, then one Moved a frame along the straight line by elapsed time,
///     and once MS have passed a Moved and the Ended at the second point;
///   - quit: on a frame of its own, calls quit and plays nothing more;
///   - await KIND [FIELD=VALUE ...] [MS] finishes on the first frame at which an event of that kind with
///     those fields is on the events channel (EventLog), counting the events written since the previous
///     command began (since the start for a first command, and after the event that ended it when the
///     previous command is an await itself, so that two awaits need two events). Once MS have passed
///     without one, it calls fail and plays nothing more.
///
/// A paced player (the monkey's) is not tied to frames: it delivers an input step as soon as the step
/// before it has been taken, which the host says by writing TAKEN_EVENT on the events channel once the
/// loop has run what the step made due. Its tick() may then come on any turn of the loop, several between
/// two frames. Waits, awaits and quit are as above; a swipe moves at most once every `moveMs`.
///
///     ScriptPlayer player(parsed.commands, {.key = ..., .touch = ..., .screenshot = ..., .quit = ...});
///     while (running) { player.tick(loop.now()); loop.frame(); }
class ScriptPlayer {
public:
    /// The event that says a paced step has been taken: {"input": its command's line, "step": from 1
    /// within that line's input}.
    static constexpr const char* TAKEN_EVENT = "input.taken";

    struct Pacing {
        /// Each step waits for the one before it to be taken, not for a frame.
        bool paced = false;
        /// A paced swipe moves at most once in this time, as a finger on a 60 Hz screen does.
        double moveMs = 1000.0 / 60;
    };
    /// A step of a paced run: the line of its command (the monkey's input number) and its place in it.
    struct Step {
        int input = 0;
        int step = 0;
    };

    struct Actions {
        std::function<void(int keyCode)> key;                            ///< a key pressed (down)
        std::function<void(int keyCode)> keyUp;                          ///< a key let go
        std::function<void(TouchPhase phase, double x, double y)> touch; ///< stage units
        std::function<void(const ScriptCommand& command)> screenshot;    ///< of the frame about to be drawn
        std::function<void()> quit;
        /// An await timed out; `reason` says what did not come ("no KIND event with ... within MS ms").
        std::function<void(const ScriptCommand& command, const std::string& reason)> fail;
    };

    /// Listens to the events channel while it lives when the script awaits anything.
    ScriptPlayer(std::vector<ScriptCommand> commands, Actions actions);
    /// A paced player listens to the events channel for TAKEN_EVENT.
    ScriptPlayer(std::vector<ScriptCommand> commands, Actions actions, Pacing pacing);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    void tick(double nowMs);
    /// The earliest time at which tick() has something to do: the end of a running wait, else `nowMs`
    /// (the next frame); +infinity when the script is done. The host sleeps until then. A paced player
    /// also gives +infinity while its last step is untaken, and a running swipe's next move.
    double nextDue(double nowMs) const;
    bool paced() const { return _pacing.paced; }
    /// The step a paced player delivered last, until TAKEN_EVENT for it is on the events channel.
    std::optional<Step> untaken() const;
    bool finished() const { return _next >= _commands.size() || _quit || _failed; }
    /// Takes one event of the events channel (any thread); the constructor subscribes it.
    void observe(const nlohmann::json& event);
    /// Whether `event` is what `await` waits for.
    static bool matches(const ScriptCommand& await, const nlohmann::json& event);
    /// Index of the command being played (the count of commands when done).
    std::size_t position() const { return _next; }

private:
    void begin();
    void finish();
    /// A wait or await: whether it is over (false: still waiting, or failed).
    bool waited(const ScriptCommand& c, double nowMs);
    /// An input step: whether it is done (a tap or swipe goes on over several frames).
    bool played(const ScriptCommand& c, double nowMs);
    bool swiped(const ScriptCommand& c, double nowMs);
    /// A paced player has delivered a step of the command on `line`; it waits for its TAKEN_EVENT.
    void delivered(int line);
    void touch(TouchPhase phase, double x, double y);
    /// Sequence number of the first event from `from` on that `await` waits for.
    std::optional<std::uint64_t> findEvent(const ScriptCommand& await, std::uint64_t from);
    std::uint64_t eventCount();

    std::vector<ScriptCommand> _commands;
    Actions _actions;
    std::size_t _next = 0;
    bool _started = false; ///< the current wait, tap, swipe or await has begun
    bool _begun = false;   ///< the current command has begun (its events window is set)
    double _startMs = 0;
    bool _quit = false;
    bool _failed = false;
    Pacing _pacing;
    bool _awaits = false;   ///< the script has an await: the events channel is kept for it
    int _listener = 0;      ///< EventLog listener id, 0 when the script awaits nothing and is not paced
    double _lastMoveMs = 0; ///< when a paced swipe last moved

    // Where the events windows start: sequence numbers of the events channel.
    std::uint64_t _previousFrom = 0; ///< for an await: from the previous command's beginning on
    std::uint64_t _currentFrom = 0;  ///< the current command's beginning (after an await: its event + 1)

    mutable std::mutex _eventsMutex; ///< guards the four below: events arrive on any thread
    std::deque<nlohmann::json> _events;
    std::uint64_t _firstEvent = 0; ///< sequence number of _events.front()
    Step _last;                    ///< the last step delivered by a paced player
    bool _untaken = false;         ///< _last has been delivered and its TAKEN_EVENT not seen yet
};

} // namespace kite
