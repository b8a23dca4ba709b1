#pragma once

#include "platform/display/Event.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kite {

/// Phases of a touch. Ended is a release where the finger (or button) came up; Cancelled ends a touch
/// that was taken away (the window lost focus, the system took the pointer): it is no release, so no
/// tap, swipe or button acts on it.
enum class TouchPhase { Began, Moved, Stationary, Hover, Ended, Cancelled };

/// Name of a phase as written in traces and the events channel ("began", "moved", ...).
const char* toString(TouchPhase phase);

/// One finger (or the mouse) at one moment, in global stage units.
struct Touch {
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    std::shared_ptr<DisplayObject> target; ///< the object the touch began on (kept until it ends)
    double globalX = 0, globalY = 0;
    double previousGlobalX = 0, previousGlobalY = 0;
};

/// A touch event: every touch that changed, delivered to the target and bubbling up its ancestors.
///
///     obj->addEventListener(EventType::TOUCH, [obj](Event& e) {
///         auto& te = static_cast<TouchEvent&>(e);
///         if (const Touch* t = te.getTouch(obj.get(), TouchPhase::Ended)) ...
///     });
class TouchEvent : public Event {
public:
    explicit TouchEvent(std::vector<Touch> touches, bool shiftKey = false, bool ctrlKey = false,
                        bool bubbles = true)
        : Event(EventType::TOUCH, bubbles), _touches(std::move(touches)), _shift(shiftKey), _ctrl(ctrlKey) {}

    const std::vector<Touch>& touches() const { return _touches; }
    /// The first touch whose target is `over` or lies inside it (any phase when none is given).
    const Touch* getTouch(const DisplayObject* over, std::optional<TouchPhase> phase = std::nullopt) const;
    std::vector<const Touch*> getTouches(const DisplayObject* over,
                                         std::optional<TouchPhase> phase = std::nullopt) const;
    /// True when some touch of the event is over `over` (itself or inside it).
    bool interactsWith(const DisplayObject* over) const { return getTouch(over) != nullptr; }
    bool shiftKey() const { return _shift; }
    bool ctrlKey() const { return _ctrl; }

private:
    std::vector<Touch> _touches;
    bool _shift, _ctrl;
};

} // namespace kite
