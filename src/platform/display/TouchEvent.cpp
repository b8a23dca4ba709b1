/*
 * Gives touch phases their trace names and searches an event's touches in stored order, by phase
 * if one is given and by whether the target lies inside an object.
 */
#include "platform/display/DisplayObject.h"
#include "platform/display/Touch.h"

namespace kite {

const char* toString(TouchPhase phase) {
    switch (phase) {
    case TouchPhase::Began:
        return "began";
    case TouchPhase::Moved:
        return "moved";
    case TouchPhase::Stationary:
        return "stationary";
    case TouchPhase::Hover:
        return "hover";
    case TouchPhase::Ended:
        return "ended";
    case TouchPhase::Cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the enum.
    return "unknown";
}

const Touch* TouchEvent::getTouch(const DisplayObject* over, std::optional<TouchPhase> phase) const {
    for (const Touch& t : _touches) {
        if (phase && t.phase != *phase) continue;
        // A touch without a target matches no object.
        if (t.target && t.target->isInside(over)) return &t;
    }
    return nullptr;
}

// The pointers lead into _touches, so they must not outlive the event.
std::vector<const Touch*> TouchEvent::getTouches(const DisplayObject* over,
                                                 std::optional<TouchPhase> phase) const {
    std::vector<const Touch*> out;
    for (const Touch& t : _touches) {
        if (phase && t.phase != *phase) continue;
        if (t.target && t.target->isInside(over)) out.push_back(&t);
    }
    return out;
}

} // namespace kite
