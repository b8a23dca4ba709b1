/*
 * Plays a list of script commands against the time the host passes to tick(). Waits and awaits go
 * through waited(), inputs through played(), and a command that needs several steps returns false
 * to stay current until a later tick. begin() and finish() bracket a command: begin() moves the
 * window of event sequence numbers that an await may search, finish() resets the flags and
 * advances. The event queue and the record of the last paced step are shared with observe(), which
 * may run on another thread, so both are touched under _eventsMutex.
 */
#include "platform/sdl/ScriptPlayer.h"

#include "platform/core/EventLog.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kite {

namespace {

// The value of a field: the key itself, else a dotted path into objects; nullptr when there is none.
const nlohmann::json* fieldOf(const nlohmann::json& event, const std::string& path) {
    // The whole path is tried as one key first, so a literal key "window.width" wins over a nested
    // one. Otherwise the path is walked name by name: "window" must give an object, in which
    // "width" is looked up.
    if (!event.is_object()) return nullptr;
    if (auto it = event.find(path); it != event.end()) return &*it;
    const nlohmann::json* at = &event;
    std::size_t pos = 0;
    while (true) {
        auto dot = path.find('.', pos);
        std::string name = path.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        if (!at->is_object()) return nullptr;
        auto it = at->find(name);
        if (it == at->end()) return nullptr;
        at = &*it;
        if (dot == std::string::npos) return at;
        pos = dot + 1;
    }
}

// Text as a script writes it against a value of the events channel.
bool sameValue(const nlohmann::json& value, const std::string& text) {
    // The type of the event's value decides how the text is read, so the text true matches both
    // the boolean true and the string "true".
    if (value.is_string()) return value.get_ref<const std::string&>() == text;
    if (value.is_boolean()) return text == (value.get<bool>() ? "true" : "false");
    if (value.is_null()) return text == "null";
    if (value.is_number()) {
        // The number must take up the whole text: "12" and "12.0" both equal 12, while "12px"
        // stops early and matches nothing.
        double d = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        return !text.empty() && ec == std::errc() && end == text.data() + text.size() &&
               d == value.get<double>();
    }
    return value.dump() == text; // objects and arrays by their JSON text
}

std::string awaitedText(const ScriptCommand& c) {
    std::string text = "no " + c.eventKind + " event";
    for (std::size_t i = 0; i < c.fields.size(); ++i)
        text += (i == 0 ? " with " : " ") + c.fields[i].name + "=" + c.fields[i].value;
    // to_string writes six decimals, which are trimmed here: 1500 goes from "1500.000000" through
    // "1500." to "1500", and 250.5 stays "250.5".
    std::string ms = std::to_string(c.ms);
    ms.erase(ms.find_last_not_of('0') + 1);
    if (!ms.empty() && ms.back() == '.') ms.pop_back();
    return text + " within " + ms + " ms";
}

} // namespace

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands, Actions actions)
    : ScriptPlayer(std::move(commands), std::move(actions), Pacing()) {}

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands, Actions actions, Pacing pacing)
    : _commands(std::move(commands)), _actions(std::move(actions)), _pacing(pacing) {
    // Set before the listener is added, because observe() reads it and may be called from another
    // thread as soon as the listener exists.
    _awaits = std::any_of(_commands.begin(), _commands.end(),
                          [](const ScriptCommand& c) { return c.kind == ScriptCommand::Kind::Await; });
    if (_awaits || _pacing.paced)
        _listener = EventLog::addListener([this](const nlohmann::json& e) { observe(e); });
}

ScriptPlayer::~ScriptPlayer() {
    // The listener holds a bare `this`, so it must not outlive the player.
    if (_listener) EventLog::removeListener(_listener);
}

bool ScriptPlayer::matches(const ScriptCommand& await, const nlohmann::json& event) {
    auto kind = event.find("kind");
    if (kind == event.end() || !kind->is_string() || kind->get_ref<const std::string&>() != await.eventKind)
        return false;
    // With no conditions all_of is true, so an await that names just a kind takes any event of
    // that kind.
    return std::all_of(await.fields.begin(), await.fields.end(), [&](const ScriptCommand::Field& f) {
        const nlohmann::json* value = fieldOf(event, f.name);
        return value && sameValue(*value, f.value);
    });
}

void ScriptPlayer::observe(const nlohmann::json& event) {
    std::lock_guard lock(_eventsMutex);
    // Both numbers must match the last step, so a late report for an earlier step does not release
    // the current one.
    if (_untaken && event.value("kind", "") == TAKEN_EVENT && event.value("input", 0) == _last.input &&
        event.value("step", 0) == _last.step)
        _untaken = false;
    // A TAKEN_EVENT is queued like the others, so a script can await it too.
    if (_awaits) _events.push_back(event);
}

std::optional<ScriptPlayer::Step> ScriptPlayer::untaken() const {
    std::lock_guard lock(_eventsMutex);
    if (!_untaken) return std::nullopt;
    return _last;
}

std::uint64_t ScriptPlayer::eventCount() {
    std::lock_guard lock(_eventsMutex);
    // The number the next event will get. It does not fall when old events are dropped, since
    // _firstEvent grows by one for each.
    return _firstEvent + _events.size();
}

std::optional<std::uint64_t> ScriptPlayer::findEvent(const ScriptCommand& await, std::uint64_t from) {
    std::lock_guard lock(_eventsMutex);
    // Events before _firstEvent are gone, so the search starts no earlier than that. The result is
    // a sequence number, which stays valid when the front of the queue is dropped, unlike an
    // index.
    for (std::uint64_t seq = std::max(from, _firstEvent); seq < _firstEvent + _events.size(); ++seq)
        if (matches(await, _events[seq - _firstEvent])) return seq;
    return std::nullopt;
}

void ScriptPlayer::begin() {
    if (_begun) return;
    _begun = true;
    // The old beginning becomes the await's window. If a key began after 3 events and the await
    // begins after 5, _previousFrom is 3 and _currentFrom is 5: events 0 to 2 are dropped and the
    // await searches from 3.
    _previousFrom = _currentFrom;
    // eventCount() locks the mutex itself and the mutex is not recursive, so this call has to come
    // before the lock below.
    _currentFrom = eventCount();
    // Nothing before the previous command's beginning can count any more.
    std::lock_guard lock(_eventsMutex);
    while (!_events.empty() && _firstEvent < _previousFrom) {
        _events.pop_front();
        ++_firstEvent;
    }
}

void ScriptPlayer::finish() {
    _started = false;
    _begun = false;
    ++_next;
}

double ScriptPlayer::nextDue(double nowMs) const {
    if (finished()) return std::numeric_limits<double>::infinity();
    const ScriptCommand& c = _commands[_next];
    // Tested before the paced rules, so a running wait gives its end even while a step is untaken.
    if (c.kind == ScriptCommand::Kind::Wait && _started) return _startMs + c.ms;
    if (_pacing.paced) {
        if (untaken()) return std::numeric_limits<double>::infinity(); // the host's event ends it
        // After a move at 100 ms with moveMs 20 the next is due at 120. The max keeps the result
        // from lying in the past, and tick() relies on that for its comparison.
        if (c.kind == ScriptCommand::Kind::Swipe && _started)
            return std::max(nowMs, _lastMoveMs + _pacing.moveMs);
    }
    return nowMs;
}

void ScriptPlayer::tick(double nowMs) {
    using Kind = ScriptCommand::Kind;
    bool inputDone = false; // an input step already went out in this frame
    while (!finished()) {
        const ScriptCommand& c = _commands[_next];
        // Handled ahead of the inputDone test, so a wait right after a key starts its clock in the
        // same tick, and several expired waits can pass in one tick.
        if (c.kind == Kind::Wait || c.kind == Kind::Await) {
            if (!waited(c, nowMs)) return;
            continue;
        }
        // One input a frame (a paced player: one a tick, once the one before it has been taken). A quit
        // has a frame of its own too, so that a screenshot asked for just before is taken first.
        if (inputDone) return;
        if (_pacing.paced && (untaken() || (c.kind == Kind::Swipe && _started && nowMs < nextDue(nowMs))))
            return;
        if (c.kind == Kind::Quit) {
            begin();
            // Set before the callback, so finished() is already true if the callback asks.
            _quit = true;
            ++_next;
            if (_actions.quit) _actions.quit();
            return;
        }
        inputDone = true;
        begin();
        const bool done = played(c, nowMs);
        // Marks the step untaken after its actions have run, so the host must write TAKEN_EVENT
        // once the step has been handed over, not from inside an action.
        if (_pacing.paced) delivered(c.line);
        if (!done) return;
        finish();
    }
}

bool ScriptPlayer::waited(const ScriptCommand& c, double nowMs) {
    if (!_started) {
        begin();
        _started = true;
        // Time counts from the first tick that reaches the command, not from the moment the one
        // before it was due to end.
        _startMs = nowMs;
    }
    if (c.kind == ScriptCommand::Kind::Wait) {
        if (nowMs - _startMs < c.ms) return false;
        finish();
        return true;
    }
    // Events are looked at before the timeout, so one that is there on the deadline's tick still
    // counts, and an await of 0 ms gets one look.
    if (auto seq = findEvent(c, _previousFrom)) {
        finish();
        // Must follow finish() and precede the next begin(), which turns this value into the next
        // command's _previousFrom.
        _currentFrom = *seq + 1; // the next await needs an event after this one
        return true;
    }
    if (nowMs - _startMs < c.ms) return false;
    // _next is left alone, so position() still points at the await that failed.
    _failed = true;
    if (_actions.fail) _actions.fail(c, awaitedText(c));
    return false;
}

bool ScriptPlayer::played(const ScriptCommand& c, double nowMs) {
    using Kind = ScriptCommand::Kind;
    switch (c.kind) {
    case Kind::Key:
        if (_actions.key) _actions.key(c.keyCode);
        if (_actions.keyUp) _actions.keyUp(c.keyCode);
        return true;
    case Kind::KeyDown:
        if (_actions.key) _actions.key(c.keyCode);
        return true;
    case Kind::KeyUp:
        if (_actions.keyUp) _actions.keyUp(c.keyCode);
        return true;
    case Kind::Touch:
        touch(c.phase, c.x1, c.y1);
        return true;
    case Kind::Screenshot:
        if (_actions.screenshot) _actions.screenshot(c);
        return true;
    case Kind::Tap:
        // _started tells the two halves of a tap apart: the first call presses and stays on the
        // command, the second lifts and ends it.
        if (!_started) {
            _started = true;
            touch(TouchPhase::Began, c.x1, c.y1);
            return false;
        }
        touch(TouchPhase::Ended, c.x1, c.y1);
        return true;
    case Kind::Swipe:
        return swiped(c, nowMs);
    default:
        return true;
    }
}

void ScriptPlayer::delivered(int line) {
    std::lock_guard lock(_eventsMutex);
    _last.step = _last.input == line ? _last.step + 1 : 1;
    _last.input = line;
    _untaken = true;
}

bool ScriptPlayer::swiped(const ScriptCommand& c, double nowMs) {
    // Set for the Began as well, so a paced swipe's first move also waits moveMs.
    _lastMoveMs = nowMs;
    if (!_started) {
        _started = true;
        _startMs = nowMs;
        touch(TouchPhase::Began, c.x1, c.y1);
        return false;
    }
    // From (0, 0) to (100, 50) in 200 ms, a tick 50 ms after the start gives p = 0.25 and the
    // point (25, 12.5). A duration of 0 gives 1, which ends the swipe on its second step without
    // dividing by zero.
    double p = c.ms > 0 ? (nowMs - _startMs) / c.ms : 1;
    if (p < 1) {
        touch(TouchPhase::Moved, c.x1 + (c.x2 - c.x1) * p, c.y1 + (c.y2 - c.y1) * p);
        return false;
    }
    // Ticks rarely fall exactly on the end time, so the last move goes to the exact end point
    // before the finger lifts there.
    touch(TouchPhase::Moved, c.x2, c.y2);
    touch(TouchPhase::Ended, c.x2, c.y2);
    return true;
}

void ScriptPlayer::touch(TouchPhase phase, double x, double y) {
    if (_actions.touch) _actions.touch(phase, x, y);
}

} // namespace kite
